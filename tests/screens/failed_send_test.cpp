/*
 * Sends a filled-in issue form to a local feedback_service set up to fail, and checks that the
 * form comes back whole with an error hint that says why. SetUp fills the options, attaches one 32
 * by 24 grey screenshot carrying an arrow, and fills the form's fields under state_mutex.
 * send_and_wait_for_the_form clicks Send and polls the shared page and sending values until the
 * form is back. Each failure then checks the shared values under the lock, then the hint's colours
 * and line count in the next frame. It also checks that the capture file still exists and that no
 * request used PUT.
 */
#include "foundation/picture_body.h"
#include "screens/palette.h"
#include "state/shared_state.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/colour_probe.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;
using test_support::screen_rect;
using test_support::shows_colour;

constexpr const char* warning_icon = "\xEE\xA4\x82";

// Every RGBA byte is 128, so a 32 by 24 image gives 3072 bytes of pixels. The encoder's buffer is
// copied into the string and then freed with std::free.
std::string grey_png(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 128);
    int length = 0;
    unsigned char* png = encode_png_to_memory(width, height, pixels.data(), width * 4, &length);
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(length));
    std::free(png);
    return bytes;
}

// A tester's form sent to a service that does not create the issue.
class failed_send : public ::testing::Test {
protected:
    void SetUp() override {
        gui.options().namespace_name = "ns";
        gui.options().version_id = "v1";
        gui.options().build_id = "b1";
        gui.options().session_id = "s1";
        gui.options().issue_dir = captures.path().string();
        gui.ui().refresh_attachments(std::vector<std::filesystem::path>{captures.write("shot.png", grey_png(32, 24))});
        // The lock is held to the end of SetUp, so the page, the form and the added arrow are set
        // together.
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::create_issue);
        issue_title = "Falls through the floor";
        issue_description = "By the old bridge.\nEvery time.";
        issue_type = 1;
        annotation arrow;
        arrow.from = ImVec2(0.1F, 0.2F);
        arrow.to = ImVec2(0.6F, 0.7F);
        arrow.image_size = ImVec2(32.0F, 24.0F);
        arrow.kind = annotation_kind::arrow;
        attachments[0].annotations.push_back(arrow);
    }

    // Presses Send and waits for the form to come back.
    bool send_and_wait_for_the_form() {
        gui.frame();
        // Send's console output is captured and then discarded, so it stays out of the test log.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        gui.click("Send");
        const bool back = test_support::wait_until([&] {
            std::lock_guard<std::mutex> lock(state_mutex);
            // The form counts as back only when the page is create_issue again and sending has
            // dropped to 0.
            return gui.ui().page == static_cast<std::uint32_t>(issue_page::create_issue) && sending == 0;
        });
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // One more frame draws the hint and the form as they stand after the failure, before the
        // pixel checks.
        gui.frame();
        return back;
    }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(failed_send, brings_the_form_back_with_everything_written_and_an_error_hint_that_says_why) {
    struct row {
        const char* what;
        std::vector<std::string> switches;
        const char* hint;
        float lines;  // that it takes beside the buttons
    };
    test_support::temp_folder answers;
    // "{base}" stands for the service's address.
    const std::vector<row> rows = {
        {"refused connection", {},
         "The issue was not created: the feedback service cannot be reached. Check the base URL "
         "\"http://127.0.0.1:1\" given with -U. Press SEND to try again.", 2.0F},
        {"a create request answered 404", {},
         "The issue was not created: the feedback service answered with status 404. Check the base URL "
         "\"{base}/nowhere\" given with -U.", 2.0F},
        {"an answer without files",
         {"--answer", "create=" + answers.write("no-files", R"({"id":"i1","game_id":"g"})").string()},
         "The issue was not created: the feedback service's answer could not be read. Press SEND to try again.", 1.0F},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        feedback_service service(r.switches);
        gui.options().api_key = service.token;
        gui.options().base_url = service.base_url();
        // Port 1 on the local host refuses the connection. Appending /nowhere to the service's
        // address makes the create request answer 404.
        if (std::string(r.what) == "refused connection") {
            gui.options().base_url = "http://127.0.0.1:1";
        } else if (std::string(r.what) == "a create request answered 404") {
            gui.options().base_url += "/nowhere";
        }
        std::string expected_hint = r.hint;
        if (const auto base = expected_hint.find("{base}"); base != std::string::npos) {
            // The 6 replaced characters are "{base}", swapped for the running service's address.
            expected_hint.replace(base, 6, service.base_url());
        }
        ASSERT_TRUE(send_and_wait_for_the_form());

        {
            std::lock_guard<std::mutex> lock(state_mutex);
            EXPECT_EQ(status_hint, expected_hint);
            EXPECT_TRUE(hint_is_error);
            EXPECT_EQ(issue_title, "Falls through the floor");
            EXPECT_EQ(issue_description, "By the old bridge.\nEvery time.");
            EXPECT_EQ(issue_type, 1U);
            ASSERT_EQ(attachments.size(), 1U);
            EXPECT_TRUE(attachments[0].included);
            ASSERT_EQ(attachments[0].annotations.size(), 1U);
            EXPECT_EQ(attachments[0].annotations[0].kind, annotation_kind::arrow);
        }
        // Drawn as the page's own error hints are: the warning icon in red, the text in pink, and
        // Send offered again.
        ASSERT_TRUE(gui.drawn(warning_icon));
        EXPECT_TRUE(shows_colour(gui, gui.find(warning_icon), error_red));
        ASSERT_TRUE(gui.drawn("##hint"));
        const screen_rect hint = gui.find("##hint");
        // Small text starting half a pixel down covers few pixels whole: nearly the pink is the pink.
        constexpr int text_tolerance = 16;
        EXPECT_TRUE(shows_colour(gui, hint, error_hint_pink, text_tolerance));
        // All of it on show: a hint longer than the room beside the buttons goes on in a second line
        // there, inside the window, and that line is drawn too.
        EXPECT_LE(hint.max.x, 900.0F);
        EXPECT_LE(hint.max.y, 800.0F);
        const float line = gui.fonts().regular_14->FontSize;
        // The hint's height divided by the font size, rounded, is its number of lines. Two lines
        // of 14-pixel text, for example, are about 28 pixels high, which gives 2.
        EXPECT_EQ(std::round(hint.height() / line), r.lines) << hint.height();
        // The bottom line's strip must show the pink too, so a wrapped second line is drawn and
        // not cut off.
        EXPECT_TRUE(shows_colour(gui, screen_rect{ImVec2(hint.min.x, hint.max.y - line), hint.max}, error_hint_pink,
                                 text_tolerance));
        EXPECT_TRUE(gui.drawn("Send"));
        EXPECT_TRUE(std::filesystem::exists(captures.path() / "shot.png"));
        // Every request the service saw is checked, and none of them may be a PUT.
        for (const auto& request : service.requests()) {
            EXPECT_NE(request.method, "PUT");
        }
    }
}

}  // namespace
