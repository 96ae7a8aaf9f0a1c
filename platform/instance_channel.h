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

// What claiming the title came to.
enum class instance_claim_outcome {
    // This process holds the title: second starts connect and wait until it serves them.
    claimed,
    // A live process holds it: hand over to that one.
    held_elsewhere,
    // No channel can be had here; the problem says why.
    unavailable,
};

struct instance_claim {
    instance_claim_outcome outcome = instance_claim_outcome::unavailable;
    std::string problem;
};

// Claims the title for this process, or learns that a live process holds it, in one step: of any
// number of starts that race, exactly one claims. The claim is an exclusive lock on a file beside
// the socket, held until withdraw_instance_window or the end of the process; only its holder binds
// the socket (replacing one that a killed instance left), so it listens from the claim on. An
// earlier claim of this process is withdrawn first.
instance_claim claim_instance_window(const std::string& title);
// The same for the socket at this path.
instance_claim claim_instance_socket(const std::filesystem::path& socket);

// Handles every message that has arrived in full, each with one call of the procedure, and answers
// it. Every message handled in a call had arrived in full before the first of them was handled, so
// work that the procedure does once for all of them (a rescan) covers each; a message that arrives
// meanwhile waits for the next call. Never blocks: messages still arriving are kept for the next
// call, a connection that has not sent its whole message two seconds after it was taken is
// dropped, and connections beyond those being read wait in the backlog for a later call (see
// connection_intake).
void serve_instance_window(const window_procedure& procedure);

// Gives the claim up: closes the waiting connections, removes the socket and the lock file and
// releases the lock (also done when the process exits normally).
void withdraw_instance_window();

// The descriptors that become readable when serve_instance_window has work: the listening socket,
// while more connections may be taken, and the connections whose message is still arriving. Empty
// while nothing is claimed.
std::vector<int> instance_window_descriptors();

// When serve_instance_window must run even if none of those descriptors becomes readable, if ever.
std::optional<std::chrono::steady_clock::time_point> instance_window_next_look();

// ---- Second start ----

// What became of a message sent to the running instance.
enum class instance_delivery {
    answered,
    // The time-out passed without an answer.
    no_answer_in_time,
    // The connection ended without an answer: the instance closed, died or never got to serve.
    went_away,
};

struct instance_answer {
    instance_delivery delivery = instance_delivery::went_away;
    std::int64_t result = 0;
};

// A connection to the running instance's window.
class instance_window {
public:
    explicit instance_window(int descriptor) : descriptor_(descriptor) {}
    ~instance_window();
    instance_window(instance_window&& other) noexcept;
    instance_window& operator=(instance_window&&) = delete;
    instance_window(const instance_window&) = delete;
    instance_window& operator=(const instance_window&) = delete;

    // Sends the message and waits for the answer, at most the time-out.
    instance_answer send(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam,
                         std::chrono::milliseconds timeout);

private:
    int descriptor_;
};

// A connection to the running instance's window with this title (compared without regard to
// case), when one is listening in a process of this user. Waits at most `wait` for a place in a
// full backlog.
std::optional<instance_window> find_instance_window(const std::string& title,
                                                    std::chrono::milliseconds wait = std::chrono::seconds(5));
// The same for the socket at this path.
std::optional<instance_window> find_instance_socket(const std::filesystem::path& socket,
                                                    std::chrono::milliseconds wait = std::chrono::seconds(5));

// ---- Where the socket lives ----

// The socket's path: in the runtime folder (when it is a folder of this user closed to everyone
// else) or else in "lumivane-issue-reporter-<uid>" under the fallback parent, made with mode 0700
// and checked the same way. Empty when neither is usable; the problem, when asked for, then says
// what is wrong with the fallback folder.
std::optional<std::filesystem::path> instance_socket_path(const std::string& title,
                                                          const char* runtime_folder,
                                                          const std::filesystem::path& fallback_parent,
                                                          std::string* problem = nullptr);

// The same for this process: $XDG_RUNTIME_DIR, falling back to /tmp, where every start of this
// user looks whatever else its environment holds.
std::optional<std::filesystem::path> instance_socket_path(const std::string& title, std::string* problem = nullptr);

}  // namespace issue_reporter::platform
