#pragma once

struct GLFWwindow;

namespace issue_reporter {

// The grey buttons that close the window ("Close and continue", "Close"): a click writes
// "Closing...\n" and sets the window's close flag, which the frame loop carries out.
bool closing_button(GLFWwindow* window, const char* label, float border_size = 0.0F);

// True when a closing button was held down in the frame before the one under way, so that its click
// may come in this frame: the GUI's GLFW back end turns a press and a release that arrive in one
// poll into a press in one frame and the click in the next. Main thread, between ImGui::NewFrame and
// the drawing of the page.
bool closing_button_held_in_last_frame();

}  // namespace issue_reporter
