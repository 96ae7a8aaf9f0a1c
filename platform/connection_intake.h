#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace issue_reporter::platform {

// Which of the second starts' connections the running instance reads at a time. It takes a
// connection from the listening socket's backlog only while fewer than `reading_at_once` are being
// read and the process is not short of descriptors; the rest wait in the backlog, where the kernel
// keeps them, and are taken as places free up, so nobody is turned away for lack of room. A
// connection that has not sent its whole message `grace` after it was taken is dropped: a second
// start writes as soon as it is connected, and a silent one only holds a place. After a shortage of
// descriptors the backlog is left alone until a connection ends or `shortage_pause` has passed.
class connection_intake {
public:
    using clock = std::chrono::steady_clock;

    // Enough for a burst of captures with a few silent connections among them, and few beside the
    // descriptors that the rest of the program needs.
    static constexpr std::size_t reading_at_once = 64;
    static constexpr std::chrono::seconds grace{2};
    static constexpr std::chrono::milliseconds shortage_pause{100};

    struct reading {
        int descriptor = -1;
        std::vector<unsigned char> received;
        clock::time_point drop_at;
    };

    // True when another connection may be taken from the backlog now.
    bool may_take(clock::time_point now) const {
        return connections_.size() < reading_at_once && now >= short_until_;
    }

    void took(int descriptor, clock::time_point now) {
        connections_.push_back({descriptor, {}, now + grace});
        short_until_ = no_shortage;
    }

    // A connection could not be taken for want of a descriptor.
    void short_of_descriptors(clock::time_point now) { short_until_ = now + shortage_pause; }

    std::vector<reading>& connections() { return connections_; }
    const std::vector<reading>& connections() const { return connections_; }

    // The connection at `index` is finished with (answered, gone or overdue) and its descriptor
    // given back, so a shortage is over.
    void finish(std::size_t index) {
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
        short_until_ = no_shortage;
    }

    // When the owner must look again even if no descriptor becomes ready: a silent connection's
    // drop, or the end of a pause after a shortage.
    std::optional<clock::time_point> next_look() const {
        std::optional<clock::time_point> first;
        if (short_until_ != no_shortage) {
            first = short_until_;
        }
        for (const reading& connection : connections_) {
            if (!first || connection.drop_at < *first) {
                first = connection.drop_at;
            }
        }
        return first;
    }

private:
    static constexpr clock::time_point no_shortage = clock::time_point::min();

    std::vector<reading> connections_;
    // The backlog is left alone until then.
    clock::time_point short_until_ = no_shortage;
};

}  // namespace issue_reporter::platform
