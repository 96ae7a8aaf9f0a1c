#include "app/instance_signal.h"

#include "app/application.h"
#include "app/notifications.h"
#include "app/window_size.h"
#include "platform/instance_channel.h"

#include <iostream>

// A second start hands over to the running instance.

namespace issue_reporter {

namespace {

struct registered_hook {
    void (*callback)(void*) = nullptr;
    void* user = nullptr;
};

registered_hook& hook() {
    static registered_hook registered;
    return registered;
}

// The window procedure's share of the channel: the hook for the signal, then the default
// processing, which answers 0.
std::int64_t window_procedure(std::uint32_t message, std::uint64_t /*wparam*/, std::int64_t /*lparam*/) {
    if (message == instance_message && hook().callback != nullptr) {
        hook().callback(hook().user);
    }
    return 0;
}

}  // namespace

void instance_message_hook(void (*callback)(void* user), void* user) {
    hook() = {callback, user};
}

void instance_message_callback(void* user) {
    static_cast<application*>(user)->on_instance_message();
}

void publish_instance_channel() {
    platform::publish_instance_window(window_title);
}

void serve_instance_channel() {
    platform::serve_instance_window(window_procedure);
}

std::vector<int> instance_channel_descriptors() { return platform::instance_window_descriptors(); }

std::optional<std::chrono::steady_clock::time_point> instance_channel_drop_time() {
    return platform::instance_window_drop_time();
}

void withdraw_instance_channel() { platform::withdraw_instance_window(); }

bool application::signal_existing_instance() {
    auto running = platform::find_instance_window(window_title);
    if (!running) {
        return false;
    }
    std::cerr << "Existing window found!";
    if (!running->send(instance_message, 0, 0, instance_answer_timeout)) {
        std::cerr << "\nThe running instance did not answer within "
                  << instance_answer_timeout.count() << " seconds.\n";
    }
    return true;
}

void application::on_instance_message() {
    rescan_captures();
    show_second_start_notification();
}

}  // namespace issue_reporter
