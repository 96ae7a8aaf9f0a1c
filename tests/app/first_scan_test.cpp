/*
 * Checks the GUI start-up of the application in this process: once init_window and init_imgui have
 * run, the capture folder is already scanned into the shared attachment and date lists, and a
 * missing folder costs one message on the error stream while the ImGui context is still made.
 */
#include "app/application.h"
#include "state/shared_state.h"

#include "tests/support/temp_folder.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace issue_reporter;

// The GUI set-up ends with a scan of the capture folder, so the first frame lists the captures.
TEST(first_scan, init_imgui_fills_the_attachment_list) {
    // Three files go in, but only the picture and the recording under temp are expected in the
    // lists; notes.txt must stay out of both.
    test_support::temp_folder captures;
    captures.write("shot-20250107T101500Z.png");
    captures.write("temp/clip-20250107T101600Z.webm");
    captures.write("notes.txt");

    char name[] = "lumivane-issue-reporter";
    char* argv[] = {name};
    // The name sits in a writable array because the application takes a plain char pointer array.
    application app{1, argv};
    app.options = std::make_unique<app_options>();
    app.options->issue_dir = captures.path().string();
    app.init_window(900, 800);
    app.init_imgui();
    {
        // The lists are shared with other threads, so they are read under the same mutex that
        // guards them.
        std::lock_guard<std::mutex> lock(state_mutex);
        ASSERT_EQ(attachments.size(), 2U);
        EXPECT_EQ(capture_dates.size(), 2U);
    }
    app.shutdown();
}

TEST(first_scan, a_missing_capture_folder_is_reported_and_start_up_goes_on) {
    test_support::temp_folder parent;
    char name[] = "lumivane-issue-reporter";
    char* argv[] = {name};
    application app{1, argv};
    app.options = std::make_unique<app_options>();
    app.options->issue_dir = (parent.path() / "gone").string();
    app.init_window(900, 800);
    // Capture begins only now, so that the window set-up writes nothing into what is compared.
    testing::internal::CaptureStderr();
    app.init_imgui();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot find files_input.\n");
    EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
    app.shutdown();
}

}  // namespace
