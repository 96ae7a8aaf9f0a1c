#include "app/application.h"

#include "app/capture_rescan_thread.h"
#include "app/frame_schedule.h"
#include "app/frame_waker.h"
#include "app/gui_changes.h"
#include "app/instance_signal.h"
#include "app/window_callbacks.h"
#include "app/window_closing.h"
#include "assets/embedded_faces.h"
#include "platform/readiness_waker.h"
#include "screens/closing_button.h"
#include "state/capture_rescan.h"
#include "state/redraw_request.h"

#include <glad/gl.h>
// GLFW after the loader, which brings the OpenGL declarations.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace issue_reporter {

application::application(int argc, char** argv)
    : argc(argc), argv(argv), ui(std::make_unique<issue_window>()) {}

application::~application() {
    folder_rescans.reset();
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
    // Before the library starts, so that a start that fails says why (no display, say).
    glfwSetErrorCallback(glfw_error_callback);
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
    // A second start's message, waiting since signal_existing_instance claimed the channel, reaches
    // on_instance_message from the first frame on.
    instance_message_hook(instance_message_callback, this);
    ui->install_callbacks(window);
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
}

namespace {

using frame_clock = frame_schedule::clock;

// Only the benchmark sets it, to measure the loop as it once was: events polled and frames drawn
// back to back, with no swap interval.
bool draws_without_pause() {
    const char* value = std::getenv("LUMIVANE_BENCH_UNPACED_LOOP");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// One refresh of the display the window is on; 60 Hz when the display does not say (Xvfb).
frame_clock::duration refresh_period() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    const int rate = mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60;
    return std::chrono::duration_cast<frame_clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

// Handles window events until the moment has come, sleeping in between; then takes what is waiting.
void handle_events_until(frame_clock::time_point moment) {
    for (auto now = frame_clock::now(); now < moment; now = frame_clock::now()) {
        glfwWaitEventsTimeout(std::chrono::duration<double>(moment - now).count());
    }
    glfwPollEvents();
}

// Sleeps until an event comes, or until the moment when there is one. True when the moment came
// first.
bool sleep_for_events(std::optional<frame_clock::time_point> moment) {
    if (!moment) {
        glfwWaitEvents();
        return false;
    }
    const double seconds = std::chrono::duration<double>(*moment - frame_clock::now()).count();
    if (seconds > 0.0) {
        glfwWaitEventsTimeout(seconds);
    }
    return frame_clock::now() >= *moment;
}

std::optional<frame_clock::time_point> earlier(std::optional<frame_clock::time_point> a,
                                               std::optional<frame_clock::time_point> b) {
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

// The scheduled changes of the picture, a little late rather than early: the frame must see the
// GUI's timer past its mark.
std::optional<frame_clock::time_point> next_scheduled_change(frame_clock::time_point frame_start) {
    const std::optional<float> seconds = seconds_to_scheduled_change();
    if (!seconds) {
        return std::nullopt;
    }
    constexpr std::chrono::milliseconds past_the_mark{5};
    return frame_start + std::chrono::duration_cast<frame_clock::duration>(std::chrono::duration<float>(*seconds)) +
           past_the_mark;
}

}  // namespace

void application::run() {
    // However the loop ends, a second start no longer finds this window.
    struct withdraw_at_end {
        ~withdraw_at_end() { withdraw_instance_channel(); }
    } withdraw;
    if (glfwWindowShouldClose(window)) {
        return;
    }

    const bool without_pause = draws_without_pause();
    // Where the driver paces the swap, the swap itself waits for the display.
    glfwSwapInterval(without_pause ? 0 : 1);
    frame_schedule schedule(without_pause ? frame_clock::duration::zero() : refresh_period());
    install_frame_waker();
    struct remove_waker_at_end {
        ~remove_waker_at_end() { remove_frame_waker(); }
    } remove_waker;
    // Second starts wake the sleeping loop like window events do.
    platform::readiness_waker wake_on_ready(request_redraw);
    // The capture folder is followed off the loop, which hears of it only when the list changed.
    folder_rescans = std::make_unique<capture_rescan_thread>(*watcher, *ui, options->issue_dir);
    struct stop_rescans_at_end {
        std::unique_ptr<capture_rescan_thread>& rescans;
        ~stop_rescans_at_end() { rescans.reset(); }
    } stop_rescans{folder_rescans};
    std::uint64_t last_picture = 0;
    window_closing closing;

    while (true) {
        if (without_pause) {
            glfwPollEvents();
            schedule.something_happened();
        } else if (schedule.drawing()) {
            handle_events_until(schedule.earliest_frame());
        } else {
            if (sleep_for_events(schedule.wake_time())) {
                schedule.moment_came();
            } else {
                schedule.something_happened();
            }
            handle_events_until(schedule.earliest_frame());
        }
        if (take_frame_wake()) {
            schedule.something_happened();
        }
        const frame_clock::time_point frame_start = frame_clock::now();

        glClearColor(1.0F, 1.0F, 1.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        close_popup_chosen_by_escape();
        if (gui_input_arrived()) {
            schedule.something_happened();
        }

        // Messages from a second start, as the window procedure would get them, once the GUI has
        // this frame's input. A window that is closing answers none, nor one that input may close
        // while this frame or the next is drawn; those messages wait, and a start whose window then
        // closes sees it go and opens the window itself.
        const bool close_may_follow = gui_press_arrived() || closing_button_held_in_last_frame();
        const bool answers_starts = !glfwWindowShouldClose(window) && !closing.waiting() && !close_may_follow;
        if (answers_starts) {
            serve_instance_channel();
            wake_on_ready.watch(instance_channel_descriptors());
        } else if (close_may_follow) {
            schedule.something_happened();  // the frames that show whether it closes
        }

        ui->draw(ImGui::GetMainViewport(), window, options.get(), fonts.get());
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const std::uint64_t picture = picture_fingerprint(*ImGui::GetDrawData());
        glfwSwapBuffers(window);

        // Settled once the page was drawn, where a closing button sets the flag.
        const bool close_asked = glfwWindowShouldClose(window) == GLFW_TRUE;
        const bool closes = closing.settle(close_asked, (close_asked || closing.waiting()) && ui->send_running());
        if (closes != close_asked) {
            glfwSetWindowShouldClose(window, closes ? GLFW_TRUE : GLFW_FALSE);
        }
        if (closing.began_waiting()) {
            std::cout << "The window closes when the send has ended.\n" << std::flush;
        }

        const bool busy = gui_input_held() || picture != last_picture;
        last_picture = picture;
        schedule.frame_drawn(frame_start, busy,
                             earlier(next_scheduled_change(frame_start),
                                     answers_starts ? instance_channel_next_look() : std::nullopt));
        if (closes) {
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
