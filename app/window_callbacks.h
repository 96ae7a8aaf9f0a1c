#pragma once

struct GLFWwindow;

namespace issue_reporter {

// Writes "ERROR [code: <code>] : <description>" and a line end to the error stream.
void glfw_error_callback(int code, const char* description);

// A released Escape key closes the window, unless a pop-up was open when it was pressed: that press
// closes the pop-up alone (see escape_key.h); while a send runs it closes nothing. Every other key
// and action is left to the GUI.
void glfw_key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);

// Closes the pop-up that an Escape press chose; in each frame, right after ImGui::NewFrame.
void close_popup_chosen_by_escape();

}  // namespace issue_reporter
