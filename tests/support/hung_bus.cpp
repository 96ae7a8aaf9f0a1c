/*
 * Runs a Unix-socket listener in a temporary folder, on a background thread that accepts
 * connections, counts them and never reads from or writes to them. A pipe wakes the thread to
 * stop: the destructor writes one byte, poll sees it, and the thread closes every accepted
 * connection and returns. Only after the join are the pipe and the listener closed.
 */
#include "tests/support/hung_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace test_support {

hung_bus::hung_bus() {
    const std::string path = (folder_.path() / "bus").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path plus its terminating null, hence the >= test.
    if (path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("the hung bus's path is too long");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the hung bus could not listen");
    }
    thread_ = std::thread([this] { take_connections(); });
}

hung_bus::~hung_bus() {
    const char stop = 0;
    static_cast<void>(write(stop_[1], &stop, 1));
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(listener_);
}

std::string hung_bus::address() const {
    return "unix:path=" + (folder_.path() / "bus").string();
}

// Accepts and keeps every connection open, reading nothing, until told to stop.
void hung_bus::take_connections() {
    std::vector<int> taken;
    while (true) {
        pollfd ready[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // Waits with no timeout; when poll fails, for example because a signal interrupted it, the
        // loop simply polls again.
        if (poll(ready, 2, -1) < 0) {
            continue;
        }
        // Stop is checked before accept, so connections still pending when the byte arrives are
        // never accepted.
        if ((ready[1].revents & POLLIN) != 0) {
            break;
        }
        if ((ready[0].revents & POLLIN) != 0) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                taken.push_back(connection);
                ++taken_;
            }
        }
    }
    for (const int connection : taken) {
        close(connection);
    }
}

}  // namespace test_support
