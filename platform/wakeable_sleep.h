#pragma once

#include <chrono>
#include <optional>
#include <span>

namespace issue_reporter::platform {

// Lets a thread of ours sleep until one of some descriptors can be read, a moment comes, or another
// thread wakes it: a worker that waits for the system without a timer that spends processor time.
class wakeable_sleep {
public:
    using clock = std::chrono::steady_clock;

    // Throws std::system_error when the descriptor that carries wakes cannot be had.
    wakeable_sleep();
    ~wakeable_sleep();
    wakeable_sleep(const wakeable_sleep&) = delete;
    wakeable_sleep& operator=(const wakeable_sleep&) = delete;

    // Sleeps until a descriptor is readable (or hung up), `until` passes, or `wake` was called since
    // the last sleep. True when a descriptor is readable; a failed wait counts as one, so that a
    // caller that reads on readiness never waits on it in a tight loop.
    bool sleep(std::span<const int> descriptors, std::optional<clock::time_point> until);

    // Any thread: ends the current sleep, or the next one when none runs.
    void wake();

private:
    int wakes_ = -1;
};

}  // namespace issue_reporter::platform
