/*
 * Runs the reporter's GUI inside a test. The constructor starts GLFW with a hidden window and its
 * OpenGL context, resets shared program state, and creates the ImGui context with the program's
 * fonts and style. It then builds an off-screen frame buffer. Each frame clears the widget-place
 * notes, feeds size and time through ImGuiIO, draws the issue window or substitute content, and
 * renders into that buffer. Input helpers change ImGuiIO fields between frames so the GUI sees
 * each change, and pixel readers flip GL's bottom-up rows to top-down order.
 */
#include "tests/support/gui_fixture.h"

#include "screens/gui_style.h"
#include "screens/picture_textures.h"
#include "screens/widget_places.h"
#include "tests/support/shared_state_reset.h"

#include <glad/gl.h>
// GLFW after the loader, which brings the OpenGL declarations.
#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

namespace {

// GLFW's reason for the last failure, for the message of a fixture that cannot start.
std::string last_glfw_error;

// Keeps only the latest message; the constructor puts it into its exception text.
void remember_glfw_error(int code, const char* description) {
    last_glfw_error = "GLFW error " + std::to_string(code) + ": " + description;
}

}  // namespace

gui_fixture::gui_fixture(int width, int height) : width_(width), height_(height) {
    // The callback is installed only around glfwInit, and the earlier callback is put back right
    // after.
    const GLFWerrorfun previous = glfwSetErrorCallback(remember_glfw_error);
    const bool started = glfwInit() == GLFW_TRUE;
    glfwSetErrorCallback(previous);
    if (!started) {
        throw std::runtime_error("GLFW cannot start (" + last_glfw_error + "): is there an X display?");
    }
    // The program's context request, on a window nobody sees.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(width, height, "Lumivane Issue Reporter test", nullptr, nullptr);
    if (window_ == nullptr) {
        glfwTerminate();
        throw std::runtime_error("GLFW cannot make a window: " + last_glfw_error);
    }
    glfwMakeContextCurrent(window_);
    // Loads the GL function pointers for the context just made current; every GL call after this
    // needs them.
    gladLoadGL(glfwGetProcAddress);

    test_support::reset_shared_state();
    issue_reporter::forget_picture_textures();  // they belonged to an earlier test's context
    ui_ = std::make_unique<issue_reporter::issue_window>();

    // The program's GUI set-up, without the settings file and with input coming from the test.
    context_ = ImGui::CreateContext(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // The fonts go into this context's atlas, so this must come after CreateContext.
    fonts_ = std::make_unique<issue_reporter::font_set>(issue_reporter::load_reporter_fonts(io));
    // The flags are assigned rather than ORed in, so keyboard navigation is the only flag on.
    io.ConfigFlags = ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplGlfw_InitForOpenGL(window_, false);  // key map and clipboard; no callbacks
    ImGui_ImplOpenGL3_Init("#version 330");
    issue_reporter::apply_reporter_style();

    // Turns on the widgets' notes of where they drew, which find, drawn and click read.
    issue_reporter::record_widget_places(true);
    // Needs the GL context made current above and leaves the new buffer bound.
    make_frame_buffer();
}

// Undoes the set-up in reverse: first the notes and the buffer, then the back ends, then the ImGui
// context, and the window and GLFW last.
gui_fixture::~gui_fixture() {
    issue_reporter::record_widget_places(false);
    issue_reporter::forget_widget_places();
    free_frame_buffer();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context_);
    glfwDestroyWindow(window_);
    glfwTerminate();
}

// Makes an RGBA8 buffer of width_ by height_ and throws if it is incomplete. buffer_width_ and
// buffer_height_ record the size it was made with; frame compares them against the wanted size.
void gui_fixture::make_frame_buffer() {
    glGenFramebuffers(1, &frame_buffer_);
    glGenRenderbuffers(1, &colour_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("the off-screen frame buffer is incomplete");
    }
    buffer_width_ = width_;
    buffer_height_ = height_;
}

void gui_fixture::free_frame_buffer() {
    // Unbinds first, so the default frame buffer is bound while the objects are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &frame_buffer_);
    glDeleteRenderbuffers(1, &colour_buffer_);
}

// Only records the size. The buffer is rebuilt at the start of the next frame, so pixel reads
// before then still see the old size.
void gui_fixture::resize(int width, int height) {
    width_ = width;
    height_ = height;
}

void gui_fixture::frame(float seconds) {
    if (buffer_width_ != width_ || buffer_height_ != height_) {
        free_frame_buffer();
        make_frame_buffer();
    }
    // The notes are cleared every frame, so find and drawn see only the widgets of the latest
    // frame.
    issue_reporter::forget_widget_places();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    // A scale of 1 makes ImGui coordinates equal buffer pixels; find's rectangles and the pixel
    // readers rely on this.
    io.DisplayFramebufferScale = ImVec2(1.0F, 1.0F);
    io.DeltaTime = seconds;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // Content set through draw_instead replaces the window's page in every later frame.
    if (content_) {
        content_();
    } else {
        ui_->draw(ImGui::GetMainViewport(), window_, &options_, fonts_.get());
    }
    ImGui::Render();

    // The program clears to white before the GUI draws.
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glViewport(0, 0, width_, height_);
    glClearColor(1.0F, 1.0F, 1.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Blocks until the GPU has finished the frame, so the frame is complete when frame returns.
    glFinish();
}

void gui_fixture::frames(int count) {
    for (int i = 0; i < count; ++i) {
        frame();
    }
}

// occurrence is decremented only on a label match. With 1, the first match turns it into 0 and the
// second match returns.
screen_rect gui_fixture::find(const std::string& label, int occurrence) const {
    for (const issue_reporter::widget_place& place : issue_reporter::noted_widget_places()) {
        if (place.label == label && occurrence-- == 0) {
            return {place.min, place.max};
        }
    }
    throw std::runtime_error("no widget labelled \"" + label + "\" in the last frame");
}

bool gui_fixture::drawn(const std::string& label) const {
    for (const issue_reporter::widget_place& place : issue_reporter::noted_widget_places()) {
        if (place.label == label) {
            return true;
        }
    }
    return false;
}

void gui_fixture::move_mouse(ImVec2 point) {
    ImGui::GetIO().MousePos = point;
    frame();
}

// Takes three frames: one with the mouse moved, so the widget is hovered; one with the button
// down; and one with it up again.
void gui_fixture::click_at(ImVec2 point, int button) {
    ImGuiIO& io = ImGui::GetIO();
    move_mouse(point);
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
}

void gui_fixture::click(const std::string& label, int button) {
    // find throws when the label is absent, so click throws too.
    click_at(find(label).centre(), button);
}

void gui_fixture::press_key(int glfw_key) {
    ImGuiIO& io = ImGui::GetIO();
    // KeysDown is indexed directly by the GLFW key code.
    io.KeysDown[glfw_key] = true;
    frame();
    io.KeysDown[glfw_key] = false;
    frame();
}

void gui_fixture::type_text(const char* utf8) {
    // The characters are queued and consumed by the frame that follows.
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    frame();
}

std::array<std::uint8_t, 4> gui_fixture::pixel(int x, int y) const {
    std::array<std::uint8_t, 4> rgba{};
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 0 in GL is the bottom row, so y from the top becomes buffer_height_ - 1 - y; with a
    // height of 800, y = 0 reads GL row 799.
    glReadPixels(x, buffer_height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

rgb_image gui_fixture::picture() const {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(buffer_width_) * buffer_height_ * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    // Alignment 1 keeps the three-byte rows unpadded, which the row_bytes copy below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, buffer_width_, buffer_height_, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom to top.
    rgb_image image;
    image.width = buffer_width_;
    image.height = buffer_height_;
    image.rgb.resize(rows.size());
    const std::size_t row_bytes = static_cast<std::size_t>(buffer_width_) * 3;
    for (int y = 0; y < buffer_height_; ++y) {
        // Image row y comes from GL row buffer_height_ - 1 - y, so image row 0 is the last GL row.
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((buffer_height_ - 1 - y) * row_bytes), row_bytes,
                    image.rgb.begin() + static_cast<std::ptrdiff_t>(y * row_bytes));
    }
    return image;
}

void gui_fixture::save_png(const std::string& path) const {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(buffer_width_) * buffer_height_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, buffer_width_, buffer_height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    stbi_flip_vertically_on_write(1);  // GL rows run bottom to top
    stbi_write_png(path.c_str(), buffer_width_, buffer_height_, 4, rows.data(), buffer_width_ * 4);
    // The flip flag is global to stb, so it is put back for any later writes.
    stbi_flip_vertically_on_write(0);
}

}  // namespace test_support
