#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace issue_reporter {

// The single-instance signal: a second start sends the running window this message.
inline constexpr std::uint32_t instance_message = 0x469;

// How long a second start waits, all told, for the running instance to handle the message. It
// covers a running instance that is still starting (its socket comes with its claim, its first
// frame serves the message) and one that has many second starts to serve, a rescan a round.
inline constexpr std::chrono::seconds instance_answer_timeout{30};

// Registers the callback that the window procedure calls for the message, with its user pointer;
// a later call replaces an earlier one.
void instance_message_hook(void (*callback)(void* user), void* user);

// The callback that init_window registers, with the application as the user pointer.
void instance_message_callback(void* user);

// Hands every message a second start has sent to the window procedure and answers it. Main
// thread, in a frame whose window events have been polled.
void serve_instance_channel();

// What a sleeping frame loop waits on besides window events: the descriptors that become readable
// when the channel has something to serve, and the moment it must be served anyway (a silent
// connection to drop, connections left waiting for a descriptor).
std::vector<int> instance_channel_descriptors();
std::optional<std::chrono::steady_clock::time_point> instance_channel_next_look();

// Makes the window unfindable again: when the frame loop ends, so that a start right after the
// window closed opens a window of its own. (signal_existing_instance claims the channel.)
void withdraw_instance_channel();

}  // namespace issue_reporter
