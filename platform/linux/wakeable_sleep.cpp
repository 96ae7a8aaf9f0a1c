/*
 * Puts a thread to sleep in poll over the caller's descriptors plus an eventfd that wake writes
 * to. A woken sleep drains the eventfd, so the wakes that came before it end only that one sleep.
 * The result tells only whether a caller's descriptor showed readiness.
 */
#include "platform/wakeable_sleep.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace issue_reporter::platform {

// Non-blocking, so the drain in sleep and the write in wake return at once instead of waiting on
// the counter.
wakeable_sleep::wakeable_sleep() : wakes_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakes_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

wakeable_sleep::~wakeable_sleep() { close(wakes_); }

bool wakeable_sleep::sleep(std::span<const int> descriptors, std::optional<clock::time_point> until) {
    std::vector<pollfd> polled;
    polled.reserve(descriptors.size() + 1);
    polled.push_back({wakes_, POLLIN, 0});
    for (const int descriptor : descriptors) {
        polled.push_back({descriptor, POLLIN, 0});
    }
    int timeout_ms = -1;
    if (until) {
        // Rounded up so the wait never ends before `until`; a moment already past gives 0 and poll
        // returns at once, and a far one is capped at INT_MAX ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - clock::now()).count();
        timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
    }
    const int ready = ::poll(polled.data(), polled.size(), timeout_ms);
    if (ready < 0) {
        // An interrupted wait reports nothing ready; any other failure counts as readiness.
        return errno != EINTR;
    }
    // One read resets the counter to zero, so three wakes before this sleep end just this one.
    if (polled[0].revents != 0) {
        std::uint64_t count = 0;
        (void)!read(wakes_, &count, sizeof(count));
    }
    // Slot 0 is the wake descriptor, so only the caller's descriptors decide the result.
    return std::any_of(polled.begin() + 1, polled.end(), [](const pollfd& p) { return p.revents != 0; });
}

void wakeable_sleep::wake() {
    const std::uint64_t one = 1;
    (void)!write(wakes_, &one, sizeof(one));
}

}  // namespace issue_reporter::platform
