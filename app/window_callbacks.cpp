#include "app/window_callbacks.h"

#include "state/issue_window.h"

#include <GLFW/glfw3.h>

#include <iostream>

namespace issue_reporter {

void glfw_error_callback(int code, const char* description) {
    std::cerr << "ERROR [code: " << code << "] : " << description << std::endl;
}

void glfw_key_callback(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
    if (key == GLFW_KEY_ESCAPE && action == GLFW_RELEASE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

void issue_window::install_callbacks(GLFWwindow* window) {
    glfwSetErrorCallback(glfw_error_callback);
    glfwSetKeyCallback(window, glfw_key_callback);
    glfwSetWindowUserPointer(window, this);
}

}  // namespace issue_reporter
