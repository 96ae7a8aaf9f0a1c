#pragma once

namespace issue_reporter {

// The frame loop sleeps while nothing changes. A thread that changes what the window shows (the
// send worker, the folder watcher, the instance channel) asks for a frame with request_redraw; the
// shell installs the waker that wakes the loop. Callable from any thread, with or without
// state_mutex held; it never blocks.
void request_redraw();

// Installs the function that wakes the frame loop; null installs none. Called by the shell before
// any other thread runs.
void set_redraw_waker(void (*waker)());

}  // namespace issue_reporter
