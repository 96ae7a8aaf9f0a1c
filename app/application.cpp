#include "app/application.h"

#include "app/instance_signal.h"
#include "assets/embedded_faces.h"
#include "state/capture_rescan.h"

#include <glad/gl.h>
// GLFW after the loader, which brings the OpenGL declarations.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <stdexcept>

namespace issue_reporter {

application::application(int argc, char** argv)
    : argc(argc), argv(argv), ui(std::make_unique<issue_window>()) {}

application::~application() {
    watcher.reset();
    fonts.reset();
    options.reset();
    ui.reset();
}

void application::init(int width, int height) {
    parse_command_line();
    init_window(width, height);
    init_watcher();
    init_log_file();
    init_toast();
    init_imgui();
}

void application::init_window(int width, int height) {
    if (glfwInit() == GLFW_FALSE) {
        throw std::runtime_error("Failed to initialize GLFW");
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
    window = glfwCreateWindow(width, height, "Lumivane Issue Reporter", nullptr, nullptr);
    if (window == nullptr) {
        throw std::runtime_error("Failed to Create GLFW Window");
    }
    // GLFW copies the pixels; it only reads them.
    GLFWimage icon{window_icon_size, window_icon_size, const_cast<unsigned char*>(window_icon_pixels())};
    glfwSetWindowIcon(window, 1, &icon);
    // From here on a second start finds this window and reaches on_instance_message.
    publish_instance_channel();
    instance_message_hook(instance_message_callback, this);
    ui->install_callbacks(window);
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
}

void application::run() {
    if (glfwWindowShouldClose(window)) {
        return;
    }
    while (true) {
        glfwPollEvents();
        // Messages from a second start, as the window procedure would get them inside the poll.
        serve_instance_channel();
        if (watcher->poll()) {
            rescan_captures();
        }
        glClearColor(1.0F, 1.0F, 1.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ui->draw(ImGui::GetMainViewport(), window, options.get(), fonts.get());
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (glfwWindowShouldClose(window)) {
            return;
        }
    }
}

void application::rescan_captures() {
    issue_reporter::rescan_captures(*ui, options->issue_dir);
}

void application::shutdown() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(nullptr);
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

}  // namespace issue_reporter
