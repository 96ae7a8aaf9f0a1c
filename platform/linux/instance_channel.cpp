#include "platform/instance_channel.h"

#include "platform/connection_intake.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace issue_reporter::platform {

namespace {

// Message number, then the two parameters: native layout, both ends are on this machine.
constexpr std::size_t request_size = sizeof(std::uint32_t) + sizeof(std::uint64_t) + sizeof(std::int64_t);
constexpr std::size_t answer_size = sizeof(std::int64_t);

std::string socket_name(const std::string& title) {
    std::string name;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        name += std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '-';
    }
    return name + ".sock";
}

std::string error_text(int error) { return std::strerror(error); }

// Why the folder is no folder of this user that nobody else can enter, or nothing when it is one.
std::optional<std::string> not_private(const std::filesystem::path& folder) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        return "cannot examine " + folder.string() + ": " + error_text(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return folder.string() + " is not a folder";
    }
    if (status.st_uid != geteuid()) {
        return folder.string() + " belongs to another user";
    }
    if ((status.st_mode & 077) != 0) {
        return folder.string() + " is open to other users";
    }
    return std::nullopt;
}

std::optional<std::string> unfit_for_socket(const std::filesystem::path& path) {
    if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
        return path.string() + " is too long for a socket";
    }
    return std::nullopt;
}

sockaddr_un socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

std::filesystem::path lock_path(const std::filesystem::path& socket) {
    return std::filesystem::path(socket).replace_extension(".lock");
}

bool peer_is_this_user(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
}

// ---- The running instance's side ----

struct claimed_window {
    int lock = -1;
    int listener = -1;
    std::filesystem::path path;
    connection_intake intake;

    ~claimed_window() { withdraw(); }

    void withdraw() {
        for (const connection_intake::reading& connection : intake.connections()) {
            close(connection.descriptor);
        }
        intake = {};
        if (listener >= 0) {
            close(listener);
            listener = -1;
        }
        if (lock < 0) {
            return;
        }
        // Both files go while the lock is still held: a start that claims next makes them anew.
        unlink(path.c_str());
        unlink(lock_path(path).c_str());
        close(lock);
        lock = -1;
    }
};

claimed_window& claimed() {
    static claimed_window window;
    return window;
}

// The locked lock file's descriptor; -1 when another process holds the lock, and a problem when
// the file cannot be had.
int lock_file(const std::filesystem::path& path, std::string& problem) {
    while (true) {
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            problem = "cannot open " + path.string() + ": " + error_text(errno);
            return -1;
        }
        int locked = flock(descriptor, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR) {
            locked = flock(descriptor, LOCK_EX | LOCK_NB);
        }
        if (locked != 0) {
            if (errno != EWOULDBLOCK) {
                problem = "cannot lock " + path.string() + ": " + error_text(errno);
            }
            close(descriptor);
            return -1;
        }
        // The holder before us removes the file before it lets go: a lock on a removed file claims
        // nothing, so lock the one that is there now.
        struct stat opened {};
        struct stat there {};
        if (fstat(descriptor, &opened) == 0 && lstat(path.c_str(), &there) == 0 && opened.st_dev == there.st_dev &&
            opened.st_ino == there.st_ino) {
            return descriptor;
        }
        close(descriptor);
    }
}

// A listening socket at the path, which the caller's lock makes ours to replace; -1 and a problem
// when it cannot be had.
int listen_at(const std::filesystem::path& path, std::string& problem) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        problem = "cannot make a socket: " + error_text(errno);
        return -1;
    }
    // Whatever socket is there was left by an instance that is gone.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        problem = "cannot replace " + path.string() + ": " + error_text(errno);
        close(listener);
        return -1;
    }
    const sockaddr_un address = socket_address(path);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        problem = "cannot listen on " + path.string() + ": " + error_text(errno);
        close(listener);
        return -1;
    }
    return listener;
}

// Takes connections from the backlog while the intake has room for them.
void take_waiting_connections(claimed_window& window) {
    while (window.intake.may_take(std::chrono::steady_clock::now())) {
        const int descriptor = accept4(window.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                window.intake.short_of_descriptors(std::chrono::steady_clock::now());
            }
            return;
        }
        if (!peer_is_this_user(descriptor)) {
            close(descriptor);
            continue;
        }
        window.intake.took(descriptor, std::chrono::steady_clock::now());
    }
}

// Reads what has arrived; true when the connection is finished with unanswered (gone or overdue).
bool read_message(connection_intake::reading& connection) {
    std::array<unsigned char, request_size> buffer{};
    while (connection.received.size() < request_size) {
        const ssize_t got = recv(connection.descriptor, buffer.data(), request_size - connection.received.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return std::chrono::steady_clock::now() >= connection.drop_at;
        }
        if (got <= 0) {
            return true;
        }
        connection.received.insert(connection.received.end(), buffer.begin(), buffer.begin() + got);
    }
    return false;
}

bool whole(const connection_intake::reading& connection) { return connection.received.size() == request_size; }

// Hands the whole message to the procedure and answers it.
void answer_message(const connection_intake::reading& connection, const window_procedure& procedure) {
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    const unsigned char* at = connection.received.data();
    std::memcpy(&message, at, sizeof(message));
    std::memcpy(&wparam, at + sizeof(message), sizeof(wparam));
    std::memcpy(&lparam, at + sizeof(message) + sizeof(wparam), sizeof(lparam));

    const std::int64_t result = procedure(message, wparam, lparam);
    std::array<unsigned char, answer_size> answer{};
    std::memcpy(answer.data(), &result, sizeof(result));
    // The sender's receive buffer is empty, so the answer goes out whole or not at all.
    send(connection.descriptor, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Closes the connections for which `done` is true, keeping the order of the others.
template <typename predicate>
void finish_where(claimed_window& window, predicate done) {
    for (std::size_t index = 0; index < window.intake.connections().size();) {
        connection_intake::reading& connection = window.intake.connections()[index];
        if (done(connection)) {
            close(connection.descriptor);
            window.intake.finish(index);
        } else {
            ++index;
        }
    }
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path(const std::string& title, const char* runtime_folder,
                                                          const std::filesystem::path& fallback_parent,
                                                          std::string* problem) {
    const std::string name = socket_name(title);
    if (runtime_folder != nullptr && *runtime_folder != '\0') {
        const std::filesystem::path folder(runtime_folder);
        if (!not_private(folder) && !unfit_for_socket(folder / name)) {
            return folder / name;
        }
    }
    const std::filesystem::path folder =
        fallback_parent / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    if (mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the owner needs all three.
        chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        if (problem != nullptr) {
            *problem = "cannot make " + folder.string() + ": " + error_text(errno);
        }
        return std::nullopt;
    }
    // Made now or found: it must be ours and closed to others before a socket goes in.
    std::optional<std::string> unusable = not_private(folder);
    if (!unusable) {
        unusable = unfit_for_socket(folder / name);
    }
    if (unusable) {
        if (problem != nullptr) {
            *problem = *unusable;
        }
        return std::nullopt;
    }
    return folder / name;
}

std::optional<std::filesystem::path> instance_socket_path(const std::string& title, std::string* problem) {
    return instance_socket_path(title, std::getenv("XDG_RUNTIME_DIR"), "/tmp", problem);
}

instance_claim claim_instance_window(const std::string& title) {
    instance_claim claim;
    const auto path = instance_socket_path(title, &claim.problem);
    if (!path) {
        return claim;
    }
    return claim_instance_socket(*path);
}

instance_claim claim_instance_socket(const std::filesystem::path& socket) {
    claimed_window& window = claimed();
    window.withdraw();
    instance_claim claim;
    const int lock = lock_file(lock_path(socket), claim.problem);
    if (lock < 0) {
        if (claim.problem.empty()) {
            claim.outcome = instance_claim_outcome::held_elsewhere;
        }
        return claim;
    }
    const int listener = listen_at(socket, claim.problem);
    if (listener < 0) {
        // Holding the lock without a socket would only keep other starts waiting.
        unlink(lock_path(socket).c_str());
        close(lock);
        return claim;
    }
    window.lock = lock;
    window.listener = listener;
    window.path = socket;
    claim.outcome = instance_claim_outcome::claimed;
    return claim;
}

void serve_instance_window(const window_procedure& procedure) {
    claimed_window& window = claimed();
    if (window.listener < 0) {
        return;
    }
    // One round a call: what is left in the backlog is taken by the next call, so that a burst of
    // second starts does not hold the caller's frame for all of them at once.
    take_waiting_connections(window);
    // Every message of the round is read before the first is handled.
    finish_where(window, read_message);
    finish_where(window, [&](const connection_intake::reading& connection) {
        if (!whole(connection)) {
            return false;
        }
        answer_message(connection, procedure);
        return true;
    });
}

void withdraw_instance_window() {
    claimed().withdraw();
}

std::vector<int> instance_window_descriptors() {
    const claimed_window& window = claimed();
    std::vector<int> descriptors;
    if (window.listener < 0) {
        return descriptors;
    }
    if (window.intake.may_take(std::chrono::steady_clock::now())) {
        descriptors.push_back(window.listener);
    }
    for (const connection_intake::reading& connection : window.intake.connections()) {
        descriptors.push_back(connection.descriptor);
    }
    return descriptors;
}

std::optional<std::chrono::steady_clock::time_point> instance_window_next_look() {
    return claimed().intake.next_look();
}

instance_window::~instance_window() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

instance_window::instance_window(instance_window&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

instance_answer instance_window::send(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<unsigned char, request_size> request{};
    std::memcpy(request.data(), &message, sizeof(message));
    std::memcpy(request.data() + sizeof(message), &wparam, sizeof(wparam));
    std::memcpy(request.data() + sizeof(message) + sizeof(wparam), &lparam, sizeof(lparam));
    // An empty socket buffer takes 20 bytes at once.
    if (::send(descriptor_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return {instance_delivery::went_away};
    }

    std::array<unsigned char, answer_size> answer{};
    std::size_t received = 0;
    while (received < answer.size()) {
        // Rounded up, so that a wait reported as timed out did last the whole time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {instance_delivery::no_answer_in_time};
        }
        pollfd readable{descriptor_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = recv(descriptor_, answer.data() + received, answer.size() - received, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return {instance_delivery::went_away};
        }
        received += static_cast<std::size_t>(got);
    }
    std::int64_t result = 0;
    std::memcpy(&result, answer.data(), sizeof(result));
    return {instance_delivery::answered, result};
}

std::optional<instance_window> find_instance_window(const std::string& title, std::chrono::milliseconds wait) {
    const auto path = instance_socket_path(title);
    if (!path) {
        return std::nullopt;
    }
    return find_instance_socket(*path, wait);
}

std::optional<instance_window> find_instance_socket(const std::filesystem::path& socket,
                                                    std::chrono::milliseconds wait) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // A backlog that is full keeps the connect waiting for a place, at most this long (no time at
    // all would mean no limit).
    wait = std::max(wait, std::chrono::milliseconds(1));
    const auto seconds = std::chrono::floor<std::chrono::seconds>(wait);
    const timeval wait_for_place{static_cast<time_t>(seconds.count()),
                                 static_cast<suseconds_t>(std::chrono::microseconds(wait - seconds).count())};
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &wait_for_place, sizeof(wait_for_place));
    const sockaddr_un address = socket_address(socket);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !peer_is_this_user(descriptor)) {
        close(descriptor);
        return std::nullopt;
    }
    return instance_window(descriptor);
}

}  // namespace issue_reporter::platform
