#pragma once

// The program's window and GUI, hidden, for the benchmarks that time or weigh its frames: frames of
// issue_window::draw in a hidden GLFW window with the program's GL context, fonts and style, rendered
// and finished (glFinish) each time. Run on an X display (xvfb-run -a).

#include "foundation/app_options.h"
#include "screens/font_set.h"
#include "screens/gui_style.h"
#include "state/issue_window.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace bench_support {

using clock_type = std::chrono::steady_clock;
using milliseconds = std::chrono::duration<double, std::milli>;

// A kibibyte figure of /proc/self/status ("VmHWM", "VmRSS"), in MiB.
inline double status_mib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0.0;
}

class hidden_program_window {
public:
    explicit hidden_program_window(issue_reporter::app_options settings) : options(std::move(settings)) {
        if (glfwInit() == GLFW_FALSE) {
            throw std::runtime_error("no display: run under xvfb-run -a");
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window_ = glfwCreateWindow(900, 800, "Lumivane Issue Reporter bench", nullptr, nullptr);
        glfwMakeContextCurrent(window_);
        gladLoadGL(glfwGetProcAddress);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        issue_reporter::apply_reporter_style();
        fonts_ = issue_reporter::load_reporter_fonts(io);
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 330");
    }
    ~hidden_program_window() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
    hidden_program_window(const hidden_program_window&) = delete;
    hidden_program_window& operator=(const hidden_program_window&) = delete;

    // One frame of the window, with `press` run where a button of the page would run it; its length.
    milliseconds frame(const std::function<void()>& press = {}) {
        const auto start = clock_type::now();
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ui.draw(ImGui::GetMainViewport(), window_, &options, &fonts_);
        if (press) {
            press();
        }
        ImGui::Render();
        glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
        return clock_type::now() - start;
    }

    issue_reporter::issue_window ui;
    issue_reporter::app_options options;

private:
    GLFWwindow* window_ = nullptr;
    issue_reporter::font_set fonts_{};
};

}  // namespace bench_support
