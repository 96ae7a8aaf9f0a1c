#include "app/window_callbacks.h"

#include "app/escape_key.h"
#include "screens/escape_popups.h"
#include "state/issue_window.h"

#include <GLFW/glfw3.h>

#include <iostream>
#include <optional>

namespace issue_reporter {

void glfw_error_callback(int code, const char* description) {
    std::cerr << "ERROR [code: " << code << "] : " << description << std::endl;
}

namespace {
// One window, whose callbacks run on the main thread.
escape_key escape;

// A key may slip while the issue goes out; it must not cut the send short.
bool send_running_in(GLFWwindow* window) {
    const auto* ui = static_cast<const issue_window*>(glfwGetWindowUserPointer(window));
    return ui != nullptr && ui->send_running();
}
}  // namespace

void glfw_key_callback(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    if (key != GLFW_KEY_ESCAPE) {
        return;
    }
    if (action == GLFW_PRESS) {
        escape.went_down(top_open_popup());
    } else if (action == GLFW_RELEASE && escape.came_up() && !send_running_in(window)) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

void close_popup_chosen_by_escape() {
    if (const std::optional<open_popup> popup = escape.popup_to_close()) {
        close_popup(*popup);
    }
}

void issue_window::install_callbacks(GLFWwindow* window) {
    glfwSetErrorCallback(glfw_error_callback);
    glfwSetKeyCallback(window, glfw_key_callback);
    glfwSetWindowUserPointer(window, this);
}

}  // namespace issue_reporter
