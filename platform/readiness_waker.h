#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace issue_reporter::platform {

// Watches descriptors from a thread of its own and calls `wake` once one of them becomes readable
// (or is hung up or closed); it then stays quiet until `watch` arms it again. So a loop that sleeps
// in another library's event wait still hears of folder changes and incoming connections, serves
// them on its own thread and re-arms; readiness that lasts until it is served does not spin.
class readiness_waker {
public:
    // Throws std::system_error when the thread's own descriptor cannot be had.
    explicit readiness_waker(std::function<void()> wake);
    // Stops and joins the thread; `wake` is not called any more once this returns.
    ~readiness_waker();
    readiness_waker(const readiness_waker&) = delete;
    readiness_waker& operator=(const readiness_waker&) = delete;

    // Watches these descriptors from now on and arms the waker. Costs nothing when the set is the
    // one already watched and the waker has not fired since.
    void watch(std::vector<int> descriptors);

private:
    struct shared;
    std::unique_ptr<shared> shared_;
};

}  // namespace issue_reporter::platform
