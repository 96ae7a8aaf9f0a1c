#include "app/instance_signal.h"

#include "app/application.h"
#include "app/capture_rescan_thread.h"
#include "app/notifications.h"
#include "app/window_size.h"
#include "platform/instance_channel.h"

#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

// A second start hands over to the running instance.

namespace issue_reporter {

namespace {

struct registered_hook {
    void (*callback)(void*) = nullptr;
    void* user = nullptr;
};

// How often a start looks again at an instance that holds the channel but is still making its
// socket (a matter of microseconds, unless it hangs) or is going away.
constexpr std::chrono::milliseconds retry_pause{5};

registered_hook& hook() {
    static registered_hook registered;
    return registered;
}

// Whether the messages being served had the capture folder rescanned for them. All of them had come
// before the first was handled (serve_instance_window), so a burst of second starts waits for one
// rescan, not each for its own behind the others'. Outside serving, every message rescans.
bool rescanned_for_the_round = false;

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

void serve_instance_channel() {
    platform::serve_instance_window(window_procedure);
    // What is handled from now on is of the next round, or not served at all.
    rescanned_for_the_round = false;
}

std::vector<int> instance_channel_descriptors() { return platform::instance_window_descriptors(); }

std::optional<std::chrono::steady_clock::time_point> instance_channel_next_look() {
    return platform::instance_window_next_look();
}

void withdraw_instance_channel() { platform::withdraw_instance_window(); }

// Claiming the channel is the check for a running window. Whoever holds it may still be starting,
// or may end without answering (its start-up failed, its window closed): then this start tries
// again, and opens the window itself once the channel is free, as it would a moment later.
bool application::signal_existing_instance() {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + instance_answer_timeout;
    const auto left = [&] { return std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()); };
    bool found = false;
    const auto say_found = [&] {
        if (!found) {
            std::cerr << "Existing window found!";
            found = true;
        }
    };
    while (left().count() > 0) {
        const platform::instance_claim claim = platform::claim_instance_window(window_title);
        if (claim.outcome == platform::instance_claim_outcome::unavailable) {
            std::cerr << (found ? "\n" : "") << "Other starts cannot find this window: " << claim.problem << "\n";
            return false;
        }
        if (claim.outcome == platform::instance_claim_outcome::claimed) {
            if (found) {
                std::cerr << "\nThe running instance went away without answering.\n";
            }
            return false;
        }
        if (auto running = platform::find_instance_window(window_title, left())) {
            say_found();
            const platform::instance_answer answer = running->send(instance_message, 0, 0, left());
            if (answer.delivery == platform::instance_delivery::answered) {
                return true;
            }
        }
        // The holder is still making its socket, or is going away.
        std::this_thread::sleep_for(std::min(retry_pause, left()));
    }
    say_found();
    std::cerr << "\nThe running instance did not answer within " << instance_answer_timeout.count()
              << " seconds.\n";
    return true;
}

void application::on_instance_message() {
    if (!std::exchange(rescanned_for_the_round, true)) {
        rescan_captures();
        // The tester may start the program again because the list stopped following the folder: the
        // path may lead elsewhere in a way no watch saw. The watcher is the rescan thread's to follow.
        if (folder_rescans) {
            folder_rescans->follow_path();
        }
    }
    show_second_start_notification();
}

}  // namespace issue_reporter
