/*
 * Runs the application's own start-up steps in this process through a fixture and checks what they
 * leave behind: the key callback that closes the window only on a released Escape and never while
 * a send is under way, the one-line report of a windowing error, and the fonts, flags, back ends
 * and style that init_imgui sets. SetUp only makes the window; tests that need the GUI call
 * init_imgui themselves, so TearDown must pick how to undo what was made.
 */
#include "app/application.h"
#include "app/window_callbacks.h"
#include "screens/palette.h"
#include "state/shared_state.h"

#include "tests/support/temp_folder.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

using namespace issue_reporter;

// The application's own window and GUI, made by its start-up steps in this process.
class started_gui : public ::testing::Test {
protected:
    // The capture folder is set before either init step runs, so a scan from init_imgui finds the
    // fixture's own empty folder.
    void SetUp() override {
        app.options = std::make_unique<app_options>();
        app.options->issue_dir = captures.path().string();
        app.init_window(900, 800);
    }
    // With a GUI context, shutdown takes down both the GUI and the window; with only a window, it
    // is destroyed and GLFW ended here directly.
    void TearDown() override {
        if (ImGui::GetCurrentContext() != nullptr) {
            app.shutdown();
        } else if (app.window != nullptr) {
            glfwDestroyWindow(app.window);
            glfwTerminate();
        }
    }

    test_support::temp_folder captures;
    // Twenty-three letters and the terminator fill the 24 bytes exactly.
    char name_[24] = "lumivane-issue-reporter";
    char* argv_[1] = {name_};
    // Declared after name_ and argv_ so that both are initialised before the application is built
    // from them.
    application app{1, argv_};
};

TEST_F(started_gui, key_callback_closes_only_on_a_released_escape) {
    struct key_case {
        int key;
        int action;
        bool closes;
    };
    // Only the Escape release closes: a press or repeat of Escape does not, and neither does the
    // release of any other key, including an unknown one.
    const std::vector<key_case> cases = {
        {GLFW_KEY_ESCAPE, GLFW_PRESS, false},   {GLFW_KEY_ESCAPE, GLFW_REPEAT, false},
        {GLFW_KEY_ESCAPE, GLFW_RELEASE, true},  {GLFW_KEY_ENTER, GLFW_RELEASE, false},
        {GLFW_KEY_Q, GLFW_RELEASE, false},      {GLFW_KEY_UNKNOWN, GLFW_RELEASE, false},
    };
    // The callback is the one the window calls.
    EXPECT_EQ(glfwSetKeyCallback(app.window, glfw_key_callback), &glfw_key_callback);
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.key) + "/" + std::to_string(row.action));
        // The close flag is cleared before each row, so every row's result stands on its own.
        glfwSetWindowShouldClose(app.window, GLFW_FALSE);
        glfw_key_callback(app.window, row.key, 0, row.action, 0);
        EXPECT_EQ(glfwWindowShouldClose(app.window) == GLFW_TRUE, row.closes);
    }
    // The window's user pointer is the application's GUI object, which the callback has to hand.
    EXPECT_EQ(glfwGetWindowUserPointer(app.window), app.ui.get());
}

TEST_F(started_gui, a_released_escape_closes_nothing_while_a_send_runs) {
    struct send_case {
        const char* moment;
        issue_page page;
        std::uint32_t sending_flag;
        bool closes;
    };
    // From the press of Send, before the worker has set its flag, to the end of the moves.
    const std::vector<send_case> cases = {
        {"the send just started", issue_page::sending, 0, false},
        {"uploading", issue_page::sending, 1, false},
        {"moving the sent files", issue_page::issue_created, 1, false},
        {"the send over", issue_page::issue_created, 0, true},
        {"the form back after a failed send", issue_page::create_issue, 0, true},
    };
    // The window must stay open while the page is sending or the worker's flag is set; only with
    // both over does Escape close it.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.moment);
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            app.ui->page = static_cast<std::uint32_t>(row.page);
            sending = row.sending_flag;
        }
        glfwSetWindowShouldClose(app.window, GLFW_FALSE);
        // A press first, as the window would deliver it, and then the release that may close.
        glfw_key_callback(app.window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
        glfw_key_callback(app.window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(glfwWindowShouldClose(app.window) == GLFW_TRUE, row.closes);
    }
    // The flag is cleared so that no later test starts with a send still marked as running.
    std::lock_guard<std::mutex> lock(state_mutex);
    sending = 0;
}

TEST_F(started_gui, a_windowing_error_writes_exactly_one_line) {
    std::ostringstream captured;
    // The error callback writes to std::cerr, so its buffer is swapped out and put back before
    // anything is checked.
    std::streambuf* const previous = std::cerr.rdbuf(captured.rdbuf());
    glfwGetKey(app.window, 12345);  // an invalid key: the library reports GLFW_INVALID_ENUM
    std::cerr.rdbuf(previous);
    // 65539 is the value of GLFW_INVALID_ENUM.
    EXPECT_EQ(captured.str(), "ERROR [code: 65539] : Invalid key 12345\n");
}

TEST_F(started_gui, init_imgui_sets_fonts_flags_back_ends_and_style) {
    app.init_imgui();
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    ImGuiIO& io = ImGui::GetIO();

    ASSERT_NE(app.fonts, nullptr);
    EXPECT_EQ(io.Fonts->Fonts[0], app.fonts->regular_16);
    // Both names point at one ImFont.
    EXPECT_EQ(app.fonts->awesome_14, app.fonts->bold_14);
    // Keyboard navigation is the only flag set.
    EXPECT_EQ(io.ConfigFlags, ImGuiConfigFlags_NavEnableKeyboard);
    EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_glfw");
    EXPECT_STREQ(io.BackendRendererName, "imgui_impl_opengl3");
    EXPECT_STREQ(io.IniFilename, "imgui.ini");

    // The seven colours of the reporter; everything else as the dark style has it.
    ImGuiStyle dark;
    // A fresh dark style, made locally, is the reference for every colour the reporter leaves
    // alone.
    ImGui::StyleColorsDark(&dark);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowBorderSize, 0.0F);
    EXPECT_EQ(style.ChildRounding, 5.0F);
    EXPECT_EQ(style.WindowRounding, dark.WindowRounding);
    EXPECT_EQ(style.FrameBorderSize, dark.FrameBorderSize);
    const std::vector<std::pair<ImGuiCol, ImVec4>> ours = {
        {ImGuiCol_WindowBg, window_background}, {ImGuiCol_Border, border_grey},
        {ImGuiCol_Text, text_grey},             {ImGuiCol_FrameBg, frame_background},
        {ImGuiCol_HeaderActive, window_background}, {ImGuiCol_HeaderHovered, border_grey},
        {ImGuiCol_Header, border_grey},
    };
    // For each colour, the expected value is the reporter's own where it is listed and the dark
    // style's everywhere else.
    for (int index = 0; index < ImGuiCol_COUNT; ++index) {
        SCOPED_TRACE(ImGui::GetStyleColorName(index));
        ImVec4 expected = dark.Colors[index];
        for (const auto& [col, colour] : ours) {
            if (col == index) {
                expected = colour;
            }
        }
        EXPECT_EQ(style.Colors[index].x, expected.x);
        EXPECT_EQ(style.Colors[index].y, expected.y);
        EXPECT_EQ(style.Colors[index].z, expected.z);
        EXPECT_EQ(style.Colors[index].w, expected.w);
    }

    // The back end chained to our key callback: a released Escape through it still closes.
    GLFWkeyfun installed = glfwSetKeyCallback(app.window, nullptr);
    ASSERT_NE(installed, nullptr);
    // The ImGui GLFW back end has installed its own callback over ours, so reaching ours through
    // it is what is tested.
    EXPECT_NE(installed, &glfw_key_callback);
    glfwSetKeyCallback(app.window, installed);
    installed(app.window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    EXPECT_FALSE(glfwWindowShouldClose(app.window));
    installed(app.window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
    EXPECT_TRUE(glfwWindowShouldClose(app.window));

    // A loop whose window is already to close draws nothing and returns; then the GUI goes down.
    app.run();
    app.shutdown();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

}  // namespace
