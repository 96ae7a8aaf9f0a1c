#pragma once

namespace issue_reporter {

// Lets other threads wake the sleeping frame loop through request_redraw: a wake posts one empty
// event to the windowing library, and further wakes post nothing until the loop has taken it, so a
// worker reporting progress thousands of times a second costs the X server one event per frame.

// Main thread, once the windowing library is initialised and before the loop's first wait.
void install_frame_waker();

// Main thread, at the start of each frame: true when a wake came since the last call.
bool take_frame_wake();

// Main thread, before the windowing library is terminated. A thread that still asks for a frame
// afterwards (a send running while the window closes) is ignored.
void remove_frame_waker();

}  // namespace issue_reporter
