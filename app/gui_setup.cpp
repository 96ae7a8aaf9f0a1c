#include "app/application.h"

#include "platform/regular_file.h"
#include "screens/gui_style.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <array>
#include <cstdio>
#include <string>

// The GUI context, fonts, back ends and style: the last step of start-up.

namespace issue_reporter {

namespace {

// Reads the GUI's settings file ("imgui.ini" in the working folder) for the library before its first
// frame would. The library's own reader runs past the end of an empty file, which a save cut short
// leaves behind; here the text reaches it with its end. Anything but a regular file counts as no
// settings, and is never opened in a way that could wait.
void load_gui_settings(const char* file_name) {
    std::string text;
    if (auto opened = platform::open_regular_file(file_name)) {
        std::array<char, 4096> buffer{};
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), opened->file.get())) > 0) {
            text.append(buffer.data(), got);
        }
    }
    ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
}

}  // namespace

void application::init_imgui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);

    ImGuiIO& io = ImGui::GetIO();
    load_gui_settings(io.IniFilename);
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
