#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace issue_reporter::platform {

// Stands in for finding a top-level window by its title and sending it a numbered message: the
// running instance listens on a per-user Unix-domain socket named after the lower-cased title,
// and a second start connects to it, writes the message and waits for the answer, which comes
// after the running instance's window procedure has handled it. Only peers of the same user are
// spoken to, on either side.

// The window procedure of the running instance; its result is the sender's answer.
using window_procedure =
    std::function<std::int64_t(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam)>;

// ---- Running side (main thread) ----

// Makes this process findable under the title. A socket that nobody serves any more (left by an
// instance that was killed) is replaced. False when no private folder or socket could be had, or
// another live instance already holds the name: the process then simply cannot be found.
bool publish_instance_window(const std::string& title);

// Handles every message that has arrived in full, each with one call of the procedure, and answers
// it. Never blocks: messages still arriving are kept for the next call, but a connection that has
// not sent its whole message two seconds after it came is dropped.
void serve_instance_window(const window_procedure& procedure);

// Stops being findable and removes the socket (also done when the process exits normally).
void withdraw_instance_window();

// The descriptors that become readable when serve_instance_window has work: the listening socket
// and the connections whose message is still arriving. Empty while nothing is published.
std::vector<int> instance_window_descriptors();

// When serve_instance_window next drops a connection that stays silent, if one is waiting.
std::optional<std::chrono::steady_clock::time_point> instance_window_drop_time();

// ---- Second start ----

// A connection to the running instance's window.
class instance_window {
public:
    explicit instance_window(int descriptor) : descriptor_(descriptor) {}
    ~instance_window();
    instance_window(instance_window&& other) noexcept;
    instance_window& operator=(instance_window&&) = delete;
    instance_window(const instance_window&) = delete;
    instance_window& operator=(const instance_window&) = delete;

    // Sends the message and waits for the answer, at most the time-out. Empty when the running
    // instance did not answer in time or went away without answering.
    std::optional<std::int64_t> send(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam,
                                     std::chrono::milliseconds timeout);

private:
    int descriptor_;
};

// The running instance's window with this title (compared without regard to case), when one is
// served by a process of this user.
std::optional<instance_window> find_instance_window(const std::string& title);

// ---- Where the socket lives ----

// The socket's path: in the runtime folder (when it is a folder of this user closed to everyone
// else) or else in "lumivane-issue-reporter-<uid>" under the fallback parent, made with mode 0700
// and checked the same way. Empty when neither is usable.
std::optional<std::filesystem::path> instance_socket_path(const std::string& title,
                                                          const char* runtime_folder,
                                                          const std::filesystem::path& fallback_parent);

// The same for this process: $XDG_RUNTIME_DIR, falling back to $TMPDIR or else /tmp.
std::optional<std::filesystem::path> instance_socket_path(const std::string& title);

}  // namespace issue_reporter::platform
