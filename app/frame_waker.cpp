#include "app/frame_waker.h"

#include "state/redraw_request.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <mutex>

namespace issue_reporter {

namespace {

std::atomic<bool> wake_pending{false};
// Held while posting, so that removal waits for a post in flight before the library goes.
std::mutex posting;
bool library_alive = false;  // guarded by posting

void post_wake() {
    if (wake_pending.exchange(true)) {
        return;
    }
    std::lock_guard<std::mutex> lock(posting);
    if (library_alive) {
        glfwPostEmptyEvent();
    }
}

}  // namespace

void install_frame_waker() {
    {
        std::lock_guard<std::mutex> lock(posting);
        library_alive = true;
    }
    wake_pending = false;
    set_redraw_waker(post_wake);
}

bool take_frame_wake() { return wake_pending.exchange(false); }

void remove_frame_waker() {
    set_redraw_waker(nullptr);
    std::lock_guard<std::mutex> lock(posting);
    library_alive = false;
}

}  // namespace issue_reporter
