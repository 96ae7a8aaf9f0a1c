#pragma once

struct GLFWwindow;

namespace issue_reporter {

// Writes "ERROR [code: <code>] : <description>" and a line end to the error stream.
void glfw_error_callback(int code, const char* description);

// A released Escape key closes the window; every other key and action is left to the GUI.
void glfw_key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);

}  // namespace issue_reporter
