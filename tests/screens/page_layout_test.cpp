/*
 * Checks where each page places its windows. window_named reads a window's position and size from
 * ImGui's internal list after a frame, and show switches the page under state_mutex. The
 * page_layout fixture sets long identifiers so that the information panel wraps. The tests check
 * that the image editor and create-issue pages tile the window without gaps at two sizes, and that
 * every page stops moving its windows once the window is smaller than the page needs.
 */
#include "state/shared_state.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/gui_fixture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;

struct window_box {
    ImVec2 pos;
    ImVec2 size;
    float bottom() const { return pos.y + size.y; }
    float right() const { return pos.x + size.x; }
};

window_box window_named(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    // A window that was not drawn in the last frame fails the test, and an empty box is returned
    // so the remaining checks can still run.
    if (window == nullptr || !window->Active) {
        ADD_FAILURE() << "no window " << name << " in the last frame";
        return {};
    }
    return {window->Pos, window->Size};
}

void show(gui_fixture& gui, issue_page page) {
    std::lock_guard<std::mutex> lock(state_mutex);
    gui.ui().page = static_cast<std::uint32_t>(page);
}

// Long identifiers make the information panel wrap, so that its height differs from a bare line.
class page_layout : public ::testing::Test {
protected:
    page_layout() {
        gui.options().namespace_name = "lumivane-playtest-namespace-for-the-second-milestone";
        gui.options().build_id = "build-2025-01-07-0042-release-candidate";
        gui.options().session_id = "session-8f14e45fceea167a5a36dedd4bea2543";
    }

    gui_fixture gui;
};

TEST_F(page_layout, the_image_editor_tiles_the_window_with_the_list_beside_the_preview) {
    show(gui, issue_page::edit_image);
    for (const ImVec2 size : {ImVec2(900, 800), ImVec2(1240, 600)}) {
        SCOPED_TRACE(size.x);
        gui.resize(static_cast<int>(size.x), static_cast<int>(size.y));
        gui.frame();
        const window_box top = window_named("##TopBar");
        const window_box panel = window_named("##INFO");
        const window_box list = window_named("##list");
        const window_box preview = window_named("##pic");
        const window_box buttons = window_named("##Buttons");

        EXPECT_FLOAT_EQ(panel.pos.y, top.bottom());
        // A panel taller than one line plus 40 px shows it wrapped, so the windows below depend on
        // its real height.
        EXPECT_GT(panel.size.y, ImGui::GetTextLineHeightWithSpacing() + 40.0F);
        EXPECT_FLOAT_EQ(list.pos.x, 0.0F);
        EXPECT_FLOAT_EQ(list.pos.y, panel.bottom());
        // The list takes a quarter of the width and the preview the rest; at 900 px that is 225
        // and 675.
        EXPECT_FLOAT_EQ(list.size.x, size.x * 0.25F);
        EXPECT_FLOAT_EQ(preview.pos.x, list.right());
        EXPECT_FLOAT_EQ(preview.pos.y, list.pos.y);
        EXPECT_FLOAT_EQ(preview.size.x, size.x * 0.75F);
        EXPECT_FLOAT_EQ(preview.size.y, list.size.y);
        EXPECT_FLOAT_EQ(list.bottom(), buttons.pos.y);
        EXPECT_FLOAT_EQ(buttons.bottom(), size.y);
        EXPECT_FLOAT_EQ(buttons.size.x, size.x);
    }
}

TEST_F(page_layout, the_create_issue_page_stacks_its_windows_without_gaps) {
    show(gui, issue_page::create_issue);
    for (const ImVec2 size : {ImVec2(900, 800), ImVec2(1240, 700)}) {
        SCOPED_TRACE(size.x);
        gui.resize(static_cast<int>(size.x), static_cast<int>(size.y));
        gui.frame();
        const window_box top = window_named("##TopBar");
        const window_box panel = window_named("##INFO");
        const window_box content = window_named("##desc");
        const window_box bar = window_named("##send");

        EXPECT_FLOAT_EQ(panel.pos.y, top.bottom());
        EXPECT_GT(panel.size.y, ImGui::GetTextLineHeightWithSpacing() + 40.0F);
        EXPECT_FLOAT_EQ(content.pos.y, panel.bottom());
        EXPECT_FLOAT_EQ(content.bottom(), bar.pos.y);
        EXPECT_FLOAT_EQ(content.size.x, size.x);
        EXPECT_FLOAT_EQ(bar.bottom(), size.y);
        // The send bar is two text lines high plus the vertical window padding.
        EXPECT_FLOAT_EQ(bar.size.y, 2.0F * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y);
    }
}

// Where every window of the last frame is and how large it is.
std::vector<std::tuple<std::string, float, float, float, float>> window_places() {
    std::vector<std::tuple<std::string, float, float, float, float>> places;
    // The list still holds windows from earlier frames, so only those active in the last frame are
    // kept.
    for (const ImGuiWindow* window : GImGui->Windows) {
        if (window->Active) {
            places.emplace_back(window->Name, window->Pos.x, window->Pos.y, window->Size.x, window->Size.y);
        }
    }
    return places;
}

// A window the tester shrinks below what a page needs still comes to rest: with nothing happening
// no window moves or changes size from one frame to the next (also where that is past the window's
// edge), so the program can stop drawing.
TEST(page_layout_too_small, every_page_comes_to_rest) {
    test_support::temp_folder captures;
    gui_fixture gui;
    gui.options().namespace_name = "ns";
    gui.options().build_id = "b";
    gui.options().session_id = "s";
    // One small screenshot gives the editor page a picture to lay out.
    ASSERT_TRUE(gui.ui().refresh_attachments(
        std::vector<std::filesystem::path>{editor_test::write_png(captures, "shot-20250101T000000Z.png", 64, 36)}));
    for (const issue_page page :
         {issue_page::edit_image, issue_page::create_issue, issue_page::sending, issue_page::issue_created}) {
        show(gui, page);
        for (const ImVec2 size : {ImVec2(300, 200), ImVec2(200, 100), ImVec2(60, 40)}) {
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(page) << " at " << size.x << "x" << size.y);
            gui.resize(static_cast<int>(size.x), static_cast<int>(size.y));
            // Four frames let the layout settle at the new size before the reference is taken.
            gui.frames(4);
            const auto before = window_places();
            gui.frame();
            // The names, order, positions and sizes must all match, so a single window drifting by
            // a fraction fails.
            EXPECT_EQ(window_places(), before);
        }
    }
}

}  // namespace
