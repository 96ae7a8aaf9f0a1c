/*
 * Checks the pages that follow Send. On the sending page, the progress bar must fill in proportion
 * and carry no text. The issue-created page is checked for its layout, fonts, link and Close
 * button, and the page dispatcher must draw nothing for page numbers it does not know. Each test
 * builds its own gui_fixture and sets the shared page and progress under state_mutex. It then
 * renders frames and measures widget rectangles from gui.find and colours from the rendered
 * pixels.
 */
#include "screens/page_frame.h"
#include "screens/palette.h"
#include "state/shared_state.h"

#include "tests/support/colour_probe.h"
#include "tests/support/drawn_text.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;
using test_support::screen_rect;

// The page is stored as a plain number, hence the cast; page_dispatch below also writes numbers
// that name no issue_page. The write is made under state_mutex, since the page is shared state.
void show_page(gui_fixture& gui, issue_page page) {
    std::lock_guard<std::mutex> lock(state_mutex);
    gui.ui().page = static_cast<std::uint32_t>(page);
}

void set_progress(float progress) {
    std::lock_guard<std::mutex> lock(state_mutex);
    send_progress = progress;
}

// Scales the ImVec4 channels to 0..255 and allows 2 levels of difference in each of red, green and
// blue; alpha is ignored. For example, a channel of 0.2 (51) matches pixel values from 49 to 53.
bool near_colour(const std::array<std::uint8_t, 4>& pixel, const ImVec4& colour) {
    return std::abs(pixel[0] - colour.x * 255.0F) <= 2.0F && std::abs(pixel[1] - colour.y * 255.0F) <= 2.0F &&
           std::abs(pixel[2] - colour.z * 255.0F) <= 2.0F;
}

float centre_x(const screen_rect& r) {
    return (r.min.x + r.max.x) / 2.0F;
}

TEST(sending_page, the_bar_fills_with_the_progress_and_carries_no_text) {
    gui_fixture gui;
    show_page(gui, issue_page::sending);
    struct row {
        float progress;
        int filled_min;
        int filled_max;
    };
    // The bar is 300 pixels wide, so half progress should fill about 150 pixels, give or take 3,
    // and full progress between 294 and 300.
    for (const row r : {row{0.0F, 0, 0}, row{0.5F, 147, 153}, row{1.0F, 294, 300}}) {
        SCOPED_TRACE(r.progress);
        set_progress(r.progress);
        gui.frame();
        const screen_rect bar = gui.find("##progress bar");
        EXPECT_FLOAT_EQ(bar.width(), 300.0F);
        EXPECT_FLOAT_EQ(bar.height(), 4.0F);

        // Samples the bar's middle row: 2 pixels down a bar 4 pixels high.
        const int middle = static_cast<int>(bar.min.y + 2.0F);
        int filled = 0;
        for (int x = static_cast<int>(bar.min.x); x < static_cast<int>(bar.max.x); ++x) {
            filled += near_colour(gui.pixel(x, middle), send_green) ? 1 : 0;
        }
        EXPECT_GE(filled, r.filled_min);
        EXPECT_LE(filled, r.filled_max);

        // Text is drawn in the bluish style grey; nothing around the bar is anywhere near as blue.
        for (int y = static_cast<int>(bar.min.y) - 8; y < static_cast<int>(bar.max.y) + 8; ++y) {
            for (int x = static_cast<int>(bar.min.x); x < static_cast<int>(bar.max.x); ++x) {
                // ASSERT stops at the first bluish pixel instead of reporting every pixel of a
                // line of text.
                ASSERT_LT(gui.pixel(x, y)[2], 60) << "text at " << x << "," << y;
            }
        }
    }
}

TEST(end_of_send_pages, stay_centred_when_the_window_is_resized) {
    gui_fixture gui;
    for (const ImVec2 size : {ImVec2(900, 800), ImVec2(1240, 560), ImVec2(700, 900)}) {
        SCOPED_TRACE(size.x);
        gui.resize(static_cast<int>(size.x), static_cast<int>(size.y));
        // Each page must follow the new width; every row checks both pages against half the window
        // width.
        const float middle = size.x / 2.0F;

        show_page(gui, issue_page::sending);
        gui.frame();
        EXPECT_NEAR(centre_x(gui.find("Sending Issue")), middle, 1.0F);
        EXPECT_NEAR(centre_x(gui.find("##progress bar")), middle, 1.0F);
        // The icon and the title are centred as one, measured without the spacing between them.
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        EXPECT_NEAR((gui.find(icon_step_two).min.x + gui.find("Create issue").max.x - spacing) / 2.0F, middle, 1.0F);
        // The heading sits in the middle of the area under the top bar, the bar 10 pixels below it.
        const float top_bar = ImGui::GetTextLineHeightWithSpacing() + 44.0F;
        const screen_rect heading = gui.find("Sending Issue");
        EXPECT_NEAR(heading.min.y - top_bar, (size.y - top_bar - heading.height()) / 2.0F, 1.0F);
        EXPECT_FLOAT_EQ(gui.find("##progress bar").min.y, heading.max.y + 10.0F);

        show_page(gui, issue_page::issue_created);
        gui.frame();
        EXPECT_NEAR(centre_x(gui.find("Issue created!")), middle, 1.0F);
        // The link and the sentence after it form one centred line, as if two blanks parted them.
        const screen_rect link = gui.find("Check the new issue.");
        const screen_rect rest = gui.find("Otherwise take first screenshot to start the progress again.");
        // The link and the sentence after it must share one baseline.
        EXPECT_FLOAT_EQ(link.min.y, rest.min.y);
        EXPECT_NEAR((link.min.x + rest.max.x) / 2.0F, middle, 3.0F);
        EXPECT_NEAR(centre_x(gui.find("You can press close to exit")), middle, 1.0F);
        EXPECT_GT(gui.find("You can press close to exit").min.y, link.max.y);
        // "Close" sits in the bottom bar.
        EXPECT_GT(gui.find("Close").min.y, size.y - 2.0F * ImGui::GetTextLineHeightWithSpacing() - 8.0F);
    }
}

TEST(issue_created_page, close_says_so_once_and_closes_the_window) {
    gui_fixture gui;
    show_page(gui, issue_page::issue_created);
    gui.frame();
    // The window must not start out flagged to close, or the check after Close would prove
    // nothing.
    EXPECT_FALSE(glfwWindowShouldClose(gui.window()));

    testing::internal::CaptureStdout();
    gui.click("Close");
    // The second frame would print "Closing..." again if Close acted more than once.
    gui.frames(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Closing...\n");
    EXPECT_TRUE(glfwWindowShouldClose(gui.window()));
}

TEST(issue_created_page, top_bar_heading_link_and_close_wear_their_fonts_and_colours) {
    using namespace test_support;
    gui_fixture gui;
    show_page(gui, issue_page::issue_created);
    gui.frame();
    const rgb_image shown = gui.picture();

    const screen_rect icon = gui.find(icon_check_circle);
    // Each text is read back in the font it should be drawn in; drawn_text returns the glyphs
    // without blanks, for example "Createissue".
    EXPECT_EQ(drawn_text(icon, gui.fonts().icons_32), icon_check_circle);
    EXPECT_GT(pixels_like(shown, icon, seen_colour(icon_blue)), 20);
    const screen_rect title = gui.find("Create issue");
    EXPECT_EQ(drawn_text(title, gui.fonts().bold_16), "Createissue");
    EXPECT_GT(pixels_like(shown, title, seen_colour(title_text, window_background)), 0);

    const screen_rect heading = gui.find("Issue created!");
    EXPECT_EQ(drawn_text(heading, gui.fonts().bold_24), "Issuecreated!");
    EXPECT_GT(pixels_like(shown, heading, seen_colour(white)), 0);

    const screen_rect link = gui.find("Check the new issue.");
    EXPECT_EQ(drawn_text(link, gui.fonts().regular_16), "Checkthenewissue.");
    EXPECT_GT(pixels_like(shown, link, seen_colour(link_blue)), 0);
    const screen_rect rest = gui.find("Otherwise take first screenshot to start the progress again.");
    EXPECT_GT(pixels_like(shown, rest, seen_colour(text_grey)), 0);
    // No link blue at all in the sentence after the link shows that the link's colour stops where
    // the link ends.
    EXPECT_EQ(pixels_like(shown, rest, seen_colour(link_blue)), 0);

    const screen_rect close = gui.find("Close");
    EXPECT_EQ(fill_of(shown, close, 5.0F), seen_colour(frame_background));
    EXPECT_GT(pixels_like(shown, close, seen_colour(pale_blue)), 0);
}

TEST(issue_created_page, the_link_opens_the_issue_address_as_one_argument_each_time) {
    // A recording xdg-open first on PATH: each call writes its argument count and arguments, one a
    // line, into a file of its own. The openers run detached and may overlap, so one shared file
    // could get their lines interleaved; a record appears whole, by its rename.
    test_support::temp_folder folder;
    const std::filesystem::path calls = folder.path() / "calls";
    std::filesystem::create_directory(calls);
    const std::filesystem::path opener = folder.write(
        "bin/xdg-open", "#!/bin/sh\nrecord=$(mktemp '" + calls.string() + "/.call-XXXXXX')\n"
                        "{ echo \"$#\"; printf '%s\\n' \"$@\"; } > \"$record\"\n"
                        "mv \"$record\" \"$record.done\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    // Putting the recording script's folder first on PATH makes it the xdg-open that is run; the
    // old PATH is restored at the end of the test.
    setenv("PATH", ((folder.path() / "bin").string() + ":" + old_path).c_str(), 1);

    gui_fixture gui;
    // The address holds a blank, $(id), backticks and a semicolon. An address split or run by a
    // shell would be recorded as more than one argument, or as altered text.
    const std::string address = "http://127.0.0.1:9/admin/games/game 1/issues/42?a=$(id)&b=`id`;x";
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        web_issue_url = address;
    }
    show_page(gui, issue_page::issue_created);
    gui.frame();
    gui.click("Check the new issue.");
    // Two clicks must give two separate calls, each with the whole address as its only argument.
    gui.click("Check the new issue.");

    const auto recorded = [&] {
        std::vector<std::string> records;
        for (const auto& entry : std::filesystem::directory_iterator(calls)) {
            if (entry.path().extension() == ".done") {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                records.push_back(text.str());
            }
        }
        return records;
    };
    const std::string expected = "1\n" + address + "\n";
    // Waits until both records have been renamed to .done, since the openers run detached and may
    // finish after the clicks return.
    EXPECT_TRUE(test_support::wait_until([&] { return recorded().size() >= 2; }));
    EXPECT_EQ(recorded(), (std::vector<std::string>{expected, expected}));
    // Opening the link must leave the page where it is.
    EXPECT_EQ(gui.ui().page, static_cast<std::uint32_t>(issue_page::issue_created));
    setenv("PATH", old_path.c_str(), 1);
}

TEST(page_dispatch, draws_only_the_pages_it_knows) {
    gui_fixture gui;
    // 4 and 5 lie just past the known pages, and 0xFFFFFFFF is the largest value; none of them may
    // draw anything.
    for (const std::uint32_t page : {4U, 5U, 0xFFFFFFFFU}) {
        SCOPED_TRACE(page);
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            gui.ui().page = page;
        }
        gui.frame();
        EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
        const auto centre = gui.pixel(450, 400);
        // 3 * 255 is pure white, the cleared background.
        EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255);  // only the cleared background
    }

    struct row {
        issue_page page;
        const char* icon;
        const char* title;
    };
    // The sending and issue-created pages share the create step's title. Only the issue-created
    // page swaps the step icon for the check circle.
    for (const row r : {row{issue_page::edit_image, icon_step_one, "Edit image"},
                        row{issue_page::create_issue, icon_step_two, "Create issue"},
                        row{issue_page::sending, icon_step_two, "Create issue"},
                        row{issue_page::issue_created, icon_check_circle, "Create issue"}}) {
        SCOPED_TRACE(r.title);
        show_page(gui, r.page);
        gui.frame();
        EXPECT_TRUE(gui.drawn(r.icon));
        EXPECT_TRUE(gui.drawn(r.title));
        EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
    }
}

}  // namespace
