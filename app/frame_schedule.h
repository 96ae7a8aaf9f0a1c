#pragma once

#include <chrono>
#include <optional>

namespace issue_reporter {

// When the frame loop draws. An idle window sleeps: after anything happens (an event, a wake from
// another thread, a scheduled moment) it draws a few frames, keeps drawing while input is held or
// the picture still changes, and then waits for the next event or the next moment at which
// something scheduled changes the picture (the text cursor's blink, a tooltip that shows after a
// rest). Frames never come faster than the display refreshes.
class frame_schedule {
public:
    using clock = std::chrono::steady_clock;

    // Frames drawn after anything happened: the GUI library shows a new pop-up or tooltip in the
    // frame after the one that opened it, and what input starts may open one in its next frame.
    static constexpr int frames_after_anything = 3;
    // Frames drawn at a scheduled moment: a tooltip due now shows in the second of them.
    static constexpr int frames_at_a_moment = 2;

    explicit frame_schedule(clock::duration frame_period) : frame_period_(frame_period) {}

    // Something happened that may change the picture.
    void something_happened() { owe(frames_after_anything); }

    // The moment came at which something scheduled changes the picture.
    void moment_came() { owe(frames_at_a_moment); }

    // A frame started at `start` was drawn. `busy` when input is held or the picture differs from
    // the previous frame's; `next_change` when something scheduled will change the picture then.
    void frame_drawn(clock::time_point start, bool busy, std::optional<clock::time_point> next_change) {
        last_start_ = start;
        if (frames_owed_ > 0) {
            --frames_owed_;
        }
        if (busy && frames_owed_ == 0) {
            frames_owed_ = 1;
        }
        next_change_ = next_change;
    }

    // True when the next frame is drawn without waiting for an event.
    bool drawing() const { return frames_owed_ > 0; }

    // The next frame starts no earlier than this.
    clock::time_point earliest_frame() const { return last_start_ + frame_period_; }

    // While not drawing: the moment to wake without an event, if any.
    std::optional<clock::time_point> wake_time() const { return next_change_; }

private:
    void owe(int frames) {
        if (frames_owed_ < frames) {
            frames_owed_ = frames;
        }
    }

    clock::duration frame_period_;
    clock::time_point last_start_{};
    int frames_owed_ = frames_after_anything;
    std::optional<clock::time_point> next_change_;
};

}  // namespace issue_reporter
