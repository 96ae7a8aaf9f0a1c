#include "tests/app/running_program.h"
#include "tests/support/notification_session.h"

#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

// A second start of the real program hands over to the first one, which runs on.

namespace {

namespace fs = std::filesystem;
using test_support::environment_changes;

const char* no_notifications =
    "Error, your system is not supported!\n"
    "Error, your system is not compatible!\n"
    "Could not launch your toast notification!";

// A second start with a command line that would not parse, in the first one's environment.
test_support::process_result second_start(const environment_changes& env) {
    return run_program({"--no-such-option", "-D"}, env);
}

TEST(single_instance, a_second_start_only_signals_and_the_first_shows_a_second_notification) {
    test_support::notification_session session;
    test_support::temp_folder captures;
    running_program first(captures.path().string(), session.environment());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 1; }));

    environment_changes env = session.environment();
    env["XDG_RUNTIME_DIR"] = first.runtime.path().string();
    const auto second = second_start(env);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    EXPECT_EQ(second.out, "");
    // The notification is shown on the notification kit's thread, after the second start's wait.
    EXPECT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 2; })) << session.log();
    EXPECT_EQ(session.occurrences("string \"Screenshot has been captured\""), 2);
    EXPECT_TRUE(test_support::wait_until([&] { return session.control({"count", "displayed"}).out == "2\n"; }))
        << "the first notification stays";

    EXPECT_TRUE(first.child->running());
    EXPECT_EQ(first.child->err(), "");
    EXPECT_EQ(test_support::find_window("Lumivane Issue Reporter", first.child->pid()), window);
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
}

TEST(single_instance, without_notifications_the_first_reports_the_one_it_could_not_show) {
    test_support::temp_folder captures;
    running_program first(captures.path().string());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    // The window is up before the notification step of start-up has run.
    EXPECT_TRUE(test_support::wait_until([&] { return first.child->err() == no_notifications; }))
        << first.child->err();

    const auto second = second_start({{"XDG_RUNTIME_DIR", first.runtime.path().string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    // Written by the notification kit's thread of the first, not before it answered.
    EXPECT_TRUE(test_support::wait_until([&] {
        return first.child->err() == std::string(no_notifications) + "Could not launch toast notification.";
    })) << first.child->err();
    EXPECT_TRUE(first.child->running());
}

TEST(single_instance, connections_that_send_nothing_do_not_keep_second_starts_out) {
    test_support::temp_folder captures;
    running_program first(captures.path().string());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return first.child->err() == no_notifications; }));

    // Enough idle connections of this user to fill what the window keeps for arriving messages.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (first.runtime.path() / "lumivane-issue-reporter.sock").string();
    std::strcpy(address.sun_path, path.c_str());
    std::vector<int> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ASSERT_EQ(connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    // The resting window drops them on its own, without an answer.
    EXPECT_TRUE(test_support::wait_until([&] {
        return std::all_of(silent.begin(), silent.end(), [](int descriptor) {
            char byte = 0;
            return read(descriptor, &byte, 1) == 0;
        });
    }));
    for (const int descriptor : silent) {
        close(descriptor);
    }

    const auto second = second_start({{"XDG_RUNTIME_DIR", first.runtime.path().string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    EXPECT_EQ(first.child->err(), std::string(no_notifications) + "Could not launch toast notification.")
        << "the first one rescanned and tried its notification";
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
}

TEST(single_instance, the_socket_of_a_killed_instance_does_not_stop_a_new_start) {
    test_support::temp_folder captures;
    test_support::temp_folder runtime;
    const environment_changes env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    const fs::path socket = runtime.path() / "lumivane-issue-reporter.sock";
    {
        running_program killed(captures.path().string(), env);
        ASSERT_FALSE(killed.window().empty()) << killed.child->err();
        // The window is mapped a moment before the socket is made.
        ASSERT_TRUE(test_support::wait_until([&] { return fs::is_socket(socket); }));
        killed.child->kill_now();
    }
    ASSERT_TRUE(fs::is_socket(socket));

    running_program next(captures.path().string(), env);
    const std::string window = next.window();
    ASSERT_FALSE(window.empty()) << next.child->err();
    // The notification step comes after the socket has replaced the stale one.
    EXPECT_TRUE(test_support::wait_until([&] { return next.child->err() == no_notifications; }))
        << next.child->err();
    const auto second = second_start(env);
    EXPECT_EQ(second.err, "Existing window found!") << "the new instance is the one found now";

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(next.child->wait(), 0);
    EXPECT_FALSE(fs::exists(socket)) << "a normal end removes it";
}

TEST(single_instance, without_a_runtime_folder_the_instances_meet_in_a_private_folder_under_tmp) {
    test_support::temp_folder captures;
    // The temporary folder is the test's own, so that an instance open on this machine is not met.
    test_support::temp_folder tmp;
    const environment_changes env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", tmp.path().string()}};
    running_program first(captures.path().string(), env);
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    // The notification step comes after the socket is made.
    EXPECT_TRUE(test_support::wait_until([&] { return first.child->err() == no_notifications; }))
        << first.child->err();

    const fs::path folder = tmp.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    struct stat status {};
    ASSERT_EQ(lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    EXPECT_TRUE(fs::is_socket(folder / "lumivane-issue-reporter.sock"));

    const auto second = second_start(env);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");

    // A normal end takes the socket away, so the shared folder is left as it was found.
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
    EXPECT_FALSE(fs::exists(folder / "lumivane-issue-reporter.sock"));
}

TEST(single_instance, a_second_start_gives_up_on_an_instance_that_never_answers) {
    // This test process holds the window's name and never serves it, like an instance that hangs.
    test_support::temp_folder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_TRUE(issue_reporter::platform::publish_instance_window("Lumivane Issue Reporter"));
    unsetenv("XDG_RUNTIME_DIR");

    const auto started = std::chrono::steady_clock::now();
    const auto second = run_program({"-D", "/tmp"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}},
                                    std::chrono::seconds(60));
    const auto waited = std::chrono::steady_clock::now() - started;
    issue_reporter::platform::withdraw_instance_window();
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!\nThe running instance did not answer within 30 seconds.\n");
    EXPECT_EQ(second.out, "");
    EXPECT_GE(waited, std::chrono::seconds(30));
    EXPECT_LT(waited, std::chrono::seconds(40));
}

}  // namespace
