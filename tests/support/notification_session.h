#pragma once

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// A private session bus, optionally with a real notification server (dunst, on the test display),
// and a monitor that records every message to and from the notification service. Nothing is
// started on demand by the bus, so without the server nobody answers.
class notification_session {
public:
    // A server timeout of 0 keeps notifications on screen until they are closed.
    explicit notification_session(bool with_server = true, int server_timeout_seconds = 0) {
        const auto config = folder_.write("bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=" + folder_.path().string() + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        bus_ = std::make_unique<child_process>(std::vector<std::string>{
            "dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()});
        if (!wait_until([&] { return bus_->out().find('\n') != std::string::npos || !bus_->running(); })) {
            throw std::runtime_error("the session bus did not start");
        }
        address_ = bus_->out().substr(0, bus_->out().find('\n'));
        if (address_.empty()) {
            throw std::runtime_error("the session bus did not start: " + bus_->err());
        }

        monitor_ = std::make_unique<child_process>(
            std::vector<std::string>{"dbus-monitor", "--session", "interface='org.freedesktop.Notifications'"},
            environment());
        if (!wait_until([&] { return monitor_->out().find("NameLost") != std::string::npos; })) {
            throw std::runtime_error("the bus monitor did not start");
        }

        if (with_server) {
            const auto dunstrc = folder_.write(
                // Duplicates stay separate: each Notify call is a notification of its own.
                "dunstrc", "[global]\n stack_duplicates = false\n[urgency_low]\n timeout = " + std::to_string(server_timeout_seconds) +
                               "\n[urgency_normal]\n timeout = " + std::to_string(server_timeout_seconds) + "\n");
            server_ = std::make_unique<child_process>(
                std::vector<std::string>{"dunst", "-config", dunstrc.string()}, environment());
            if (!wait_until([&] { return server_answers() || !server_->running(); }) || !server_->running()) {
                throw std::runtime_error("the notification server did not start: " + server_->err());
            }
        }
    }

    const std::string& address() const { return address_; }

    // What a child needs to reach this bus, and nothing else: no runtime folder with a bus in it.
    environment_changes environment() const { return {{"DBUS_SESSION_BUS_ADDRESS", address_}}; }

    // Everything the monitor recorded so far.
    std::string log() const { return monitor_->out(); }

    // Calls of the service's Notify method so far.
    int notify_calls() const { return occurrences("member=Notify\n"); }
    int occurrences(const std::string& text) const {
        const std::string recorded = log();
        int count = 0;
        for (auto at = recorded.find(text); at != std::string::npos; at = recorded.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    // The notification server stops as with SIGSTOP: it keeps its name on the bus and answers
    // nothing any more.
    void stop_server() const { ::kill(server_->pid(), SIGSTOP); }

    // The bus itself goes away, as when the desktop session's bus ends.
    void end_bus() const { bus_->kill_now(); }

    // dunstctl on this bus.
    process_result control(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"dunstctl"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_process(argv, environment());
    }

    // The service's CloseNotification, as a program closes its own notification.
    process_result close_notification(std::uint32_t id) const {
        return run_process({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                            "--object-path", "/org/freedesktop/Notifications", "--method",
                            "org.freedesktop.Notifications.CloseNotification", std::to_string(id)},
                           environment());
    }

private:
    bool server_answers() const {
        const auto answer = run_process({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                         "string:org.freedesktop.Notifications"},
                                        environment());
        return answer.out.find("boolean true") != std::string::npos;
    }

    temp_folder folder_;
    std::string address_;
    std::unique_ptr<child_process> bus_;
    std::unique_ptr<child_process> monitor_;
    std::unique_ptr<child_process> server_;
};

}  // namespace test_support
