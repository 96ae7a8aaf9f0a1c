/*
 * The waker lives in an atomic pointer, so any thread may load it while set_redraw_waker stores
 * it.
 */
#include "state/redraw_request.h"

#include <atomic>

namespace issue_reporter {

namespace {
std::atomic<void (*)()> installed_waker{nullptr};
}  // namespace

void request_redraw() {
    if (void (*waker)() = installed_waker.load()) {
        waker();
    }
}

void set_redraw_waker(void (*waker)()) { installed_waker.store(waker); }

}  // namespace issue_reporter
