#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace issue_reporter::platform {

namespace {

// Message number, then the two parameters: native layout, both ends are on this machine.
constexpr std::size_t request_size = sizeof(std::uint32_t) + sizeof(std::uint64_t) + sizeof(std::int64_t);
constexpr std::size_t answer_size = sizeof(std::int64_t);
// Connections that have not finished writing their message; more are turned away.
constexpr std::size_t max_pending_connections = 16;
// A second start writes its message as soon as it is connected; a connection that has not done so
// by then only holds a place that a real second start may need.
constexpr std::chrono::seconds idle_connection_limit{2};
// How long a second start waits to be let in by a running instance that is busy.
constexpr timeval connect_timeout{5, 0};

std::string socket_name(const std::string& title) {
    std::string name;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        name += std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '-';
    }
    return name + ".sock";
}

// A folder of this user that nobody else can enter, and no symbolic link.
bool is_private_folder(const std::filesystem::path& folder) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

bool fits_socket_address(const std::filesystem::path& path) {
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

bool peer_is_this_user(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
}

// A connected socket to the path, or -1.
int connect_to(const std::filesystem::path& path, int* error) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        *error = errno;
        return -1;
    }
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &connect_timeout, sizeof(connect_timeout));
    const sockaddr_un address = socket_address(path);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        *error = errno;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// ---- The running instance's side ----

struct pending_connection {
    int descriptor = -1;
    std::vector<unsigned char> received;
    std::chrono::steady_clock::time_point drop_at;
};

struct published_window {
    int listener = -1;
    std::filesystem::path path;
    ino_t inode = 0;
    std::vector<pending_connection> pending;

    ~published_window() { withdraw(); }

    void withdraw() {
        for (pending_connection& connection : pending) {
            close(connection.descriptor);
        }
        pending.clear();
        if (listener < 0) {
            return;
        }
        close(listener);
        listener = -1;
        // Only our own socket: a later instance may have replaced it.
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && status.st_ino == inode) {
            unlink(path.c_str());
        }
    }
};

published_window& published() {
    static published_window window;
    return window;
}

void accept_waiting_connections(published_window& window) {
    while (true) {
        const int descriptor = accept4(window.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        if (!peer_is_this_user(descriptor) || window.pending.size() >= max_pending_connections) {
            close(descriptor);
            continue;
        }
        window.pending.push_back({descriptor, {}, std::chrono::steady_clock::now() + idle_connection_limit});
    }
}

// Reads what has arrived; true when the connection is finished with (answered or gone).
bool serve_connection(pending_connection& connection, const window_procedure& procedure) {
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
    return true;
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path(const std::string& title, const char* runtime_folder,
                                                          const std::filesystem::path& fallback_parent) {
    const std::string name = socket_name(title);
    if (runtime_folder != nullptr && *runtime_folder != '\0') {
        const std::filesystem::path folder(runtime_folder);
        if (is_private_folder(folder) && fits_socket_address(folder / name)) {
            return folder / name;
        }
    }
    const std::filesystem::path folder =
        fallback_parent / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    if (mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the owner needs all three.
        chmod(folder.c_str(), 0700);
    }
    // Made now or found: it must be ours and closed to others before a socket goes in.
    if (is_private_folder(folder) && fits_socket_address(folder / name)) {
        return folder / name;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> instance_socket_path(const std::string& title) {
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path fallback_parent =
        temporary != nullptr && *temporary == '/' ? std::filesystem::path(temporary) : std::filesystem::path("/tmp");
    return instance_socket_path(title, std::getenv("XDG_RUNTIME_DIR"), fallback_parent);
}

bool publish_instance_window(const std::string& title) {
    published_window& window = published();
    window.withdraw();
    const auto path = instance_socket_path(title);
    if (!path) {
        return false;
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return false;
    }
    const sockaddr_un address = socket_address(*path);
    const auto bind_socket = [&] {
        return bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    };
    bool bound = bind_socket();
    if (!bound && errno == EADDRINUSE) {
        // Left behind by an instance that is gone: nobody accepts on it any more.
        int error = 0;
        const int probe = connect_to(*path, &error);
        if (probe >= 0) {
            close(probe);
        } else if (error == ECONNREFUSED) {
            struct stat status {};
            if (lstat(path->c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == geteuid()) {
                unlink(path->c_str());
                bound = bind_socket();
            }
        }
    }
    struct stat status {};
    if (!bound || listen(listener, SOMAXCONN) != 0 || lstat(path->c_str(), &status) != 0) {
        close(listener);
        return false;
    }
    window.listener = listener;
    window.path = *path;
    window.inode = status.st_ino;
    return true;
}

void serve_instance_window(const window_procedure& procedure) {
    published_window& window = published();
    if (window.listener < 0) {
        return;
    }
    accept_waiting_connections(window);
    for (std::size_t index = 0; index < window.pending.size();) {
        if (serve_connection(window.pending[index], procedure)) {
            close(window.pending[index].descriptor);
            window.pending.erase(window.pending.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            ++index;
        }
    }
}

void withdraw_instance_window() {
    published().withdraw();
}

std::vector<int> instance_window_descriptors() {
    const published_window& window = published();
    std::vector<int> descriptors;
    if (window.listener < 0) {
        return descriptors;
    }
    descriptors.push_back(window.listener);
    for (const pending_connection& connection : window.pending) {
        descriptors.push_back(connection.descriptor);
    }
    return descriptors;
}

std::optional<std::chrono::steady_clock::time_point> instance_window_drop_time() {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const pending_connection& connection : published().pending) {
        if (!first || connection.drop_at < *first) {
            first = connection.drop_at;
        }
    }
    return first;
}

instance_window::~instance_window() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

instance_window::instance_window(instance_window&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

std::optional<std::int64_t> instance_window::send(std::uint32_t message, std::uint64_t wparam,
                                                  std::int64_t lparam, std::chrono::milliseconds timeout) {
    std::array<unsigned char, request_size> request{};
    std::memcpy(request.data(), &message, sizeof(message));
    std::memcpy(request.data() + sizeof(message), &wparam, sizeof(wparam));
    std::memcpy(request.data() + sizeof(message) + sizeof(wparam), &lparam, sizeof(lparam));
    // An empty socket buffer takes 20 bytes at once.
    if (::send(descriptor_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<unsigned char, answer_size> answer{};
    std::size_t received = 0;
    while (received < answer.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd readable{descriptor_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t got = recv(descriptor_, answer.data() + received, answer.size() - received, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        received += static_cast<std::size_t>(got);
    }
    std::int64_t result = 0;
    std::memcpy(&result, answer.data(), sizeof(result));
    return result;
}

std::optional<instance_window> find_instance_window(const std::string& title) {
    const auto path = instance_socket_path(title);
    if (!path) {
        return std::nullopt;
    }
    int error = 0;
    const int descriptor = connect_to(*path, &error);
    if (descriptor < 0) {
        return std::nullopt;
    }
    if (!peer_is_this_user(descriptor)) {
        close(descriptor);
        return std::nullopt;
    }
    return instance_window(descriptor);
}

}  // namespace issue_reporter::platform
