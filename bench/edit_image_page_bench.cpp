// One frame of the image editor page over a long play test's capture folder: 2,000 screenshots taken
// in 2,000 different minutes, so 2,000 date groups. The page is rebuilt every frame and must stay well
// inside a 60 Hz frame. Measured from NewFrame to Render, without the GL draw. Run on an X display:
//   xvfb-run -a bench/edit_image_page_bench
#include "foundation/app_options.h"
#include "screens/font_set.h"
#include "screens/gui_style.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

using namespace issue_reporter;

constexpr int capture_count = 2000;

// Screenshots one minute apart, every one in its own minute and so its own display date.
std::vector<std::filesystem::path> capture_folder_scan() {
    std::vector<std::filesystem::path> files;
    for (int minute = 0; minute < capture_count; ++minute) {
        char name[64];
        std::snprintf(name, sizeof name, "screenshot-202501%02dT%02d%02d00Z.png", 1 + minute / 1440, minute / 60 % 24,
                      minute % 60);
        files.emplace_back(std::filesystem::path("/nonexistent/captures") / name);
    }
    return files;
}

void page_frame(benchmark::State& state) {
    glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
    if (glfwInit() == GLFW_FALSE) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(900, 800, "page frame", nullptr, nullptr);
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    apply_reporter_style();
    font_set fonts = load_reporter_fonts(io);
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    ImGui_ImplOpenGL3_Init("#version 330");

    issue_window reporter;
    reporter.refresh_attachments(capture_folder_scan());
    app_options options;
    options.namespace_name = "lumivane";
    options.build_id = "build";
    options.session_id = "session";

    for (auto _ : state) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        reporter.draw_edit_image_page(ImGui::GetMainViewport(), window, &options, &fonts);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        state.counters["items"] = static_cast<double>(attachments.size());
        state.counters["date_groups"] = static_cast<double>(capture_dates.size());
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
}
BENCHMARK(page_frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
