#pragma once

#include <cstdint>
#include <optional>

struct ImDrawData;

namespace issue_reporter {

// What the GUI library's state says about the frames to come. Main thread, after a frame.

// True while a mouse button or a key is held: drags and key repeats advance frame by frame.
bool gui_input_held();

// True when the frame just begun sees input that the previous frame did not: the pointer moved,
// a button or key went down or up, the wheel turned or characters were typed. Call once per frame,
// right after ImGui::NewFrame. What input does often shows only in the frames after it.
bool gui_input_arrived();

// True when a mouse button or a key went down in the frame just begun: what it does shows while this
// frame is drawn or, for a click, the next. After ImGui::NewFrame.
bool gui_press_arrived();

// A fingerprint of what a rendered frame shows: frames with the same fingerprint look alike.
std::uint64_t picture_fingerprint(const ImDrawData& draw_data);

// Seconds until something the GUI scheduled changes the picture without any input: the text
// cursor's next blink, the "Edit Image" tooltip once the pointer has rested long enough, a window
// opened in this frame that shows in the next (0). Empty when nothing is scheduled.
std::optional<float> seconds_to_scheduled_change();

}  // namespace issue_reporter
