#pragma once

namespace issue_reporter {

// When the window closes. The window manager, Escape and the pages' closing buttons ask for it
// through the window's close flag, which the frame loop settles once a frame, after the page was
// drawn. A send is never cut short: a close asked for while one runs is taken back and kept, and
// the window closes in the first frame that finds the send over, however it ended (its transfers
// have deadlines). A window that closes in this frame, or waits to close, answers no second start.
class window_closing {
public:
    // Given the close flag as the frame left it and whether a send runs: the flag the window keeps,
    // true when it closes at the end of this frame.
    bool settle(bool close_asked, bool send_running) {
        began_waiting_ = false;
        if (!close_asked && !waiting_) {
            return false;
        }
        if (send_running) {
            began_waiting_ = !waiting_;
            waiting_ = true;
            return false;
        }
        waiting_ = false;
        return true;
    }

    // A close waits for the send to end.
    bool waiting() const { return waiting_; }

    // True in the frame in which a close began to wait: the console says so once.
    bool began_waiting() const { return began_waiting_; }

private:
    bool waiting_ = false;
    bool began_waiting_ = false;
};

}  // namespace issue_reporter
