#include "screens/closing_button.h"

#include "screens/styled_widgets.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <iostream>

namespace issue_reporter {

namespace {
// The GUI frame in which a closing button was last seen held; the pages draw on the main thread.
int held_in_frame = -1;
}  // namespace

bool closing_button(GLFWwindow* window, const char* label, float border_size) {
    const bool clicked = grey_button(label, border_size);
    if (ImGui::IsItemActive()) {
        held_in_frame = ImGui::GetFrameCount();
    }
    if (clicked) {
        std::cout << "Closing...\n" << std::flush;
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    return clicked;
}

bool closing_button_held_in_last_frame() { return held_in_frame == ImGui::GetFrameCount() - 1; }

}  // namespace issue_reporter
