#include "app/application.h"

#include "screens/gui_style.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

// The GUI context, fonts, back ends and style: the last step of start-up.

namespace issue_reporter {

void application::init_imgui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);

    ImGuiIO& io = ImGui::GetIO();
    fonts = std::make_unique<font_set>(load_reporter_fonts(io));

    // Keyboard navigation only: the installed GUI library has no docking to turn on.
    io.ConfigFlags = ImGuiConfigFlags_NavEnableKeyboard;

    // The back end chains to the key callback installed before it, so Escape keeps closing the window.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");

    apply_reporter_style();

    // First scan of the capture folder, so that the first frame already lists the captures.
    rescan_captures();
}

}  // namespace issue_reporter
