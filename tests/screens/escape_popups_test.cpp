#include "screens/escape_popups.h"

#include "screens/annotation_canvas.h"
#include "state/shared_state.h"
#include "tests/screens/editor_test_files.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <mutex>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;

int open_popups() { return ImGui::GetCurrentContext()->OpenPopupStack.Size; }

void show(gui_fixture& gui, issue_page page) {
    std::lock_guard<std::mutex> lock(state_mutex);
    gui.ui().page = static_cast<std::uint32_t>(page);
}

// Escape pressed on `chosen`, as the program's loop takes it: the pop-up is closed after the frame
// has begun, before the page is drawn. `gui_sees_key`: the key is still down when the frame begins
// (the GUI misses a press and release that come in one poll of events).
void escape(gui_fixture& gui, const open_popup& chosen, bool gui_sees_key,
            const std::function<void()>& content = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_ESCAPE] = gui_sees_key;
    gui.draw_instead([&] {
        close_popup(chosen);
        if (content) {
            content();
        } else {
            gui.ui().draw(ImGui::GetMainViewport(), gui.window(), &gui.options(), &gui.fonts());
        }
    });
    gui.frame();
    io.KeysDown[GLFW_KEY_ESCAPE] = false;
    gui.draw_instead(content);
    gui.frames(2);
}

TEST(escape_on_a_popup, closes_the_issue_type_list_alone_whether_or_not_the_gui_saw_the_key) {
    struct row {
        const char* what;
        bool keyboard_navigation;
        bool gui_sees_key;
    };
    for (const row r : {row{"the GUI closes it itself", true, true}, row{"without keyboard navigation", false, true},
                        row{"the key missed by the GUI", true, false}}) {
        SCOPED_TRACE(r.what);
        gui_fixture gui;
        ImGui::GetIO().ConfigFlags = r.keyboard_navigation ? ImGuiConfigFlags_NavEnableKeyboard : ImGuiConfigFlags_None;
        show(gui, issue_page::create_issue);
        gui.frame();
        EXPECT_EQ(top_open_popup().which, open_popup::kind::none);

        gui.click("##combo 1");
        gui.frame();
        ASSERT_TRUE(gui.drawn("Feedback"));
        const open_popup chosen = top_open_popup();
        EXPECT_EQ(chosen.which, open_popup::kind::gui_popup);
        if (!r.keyboard_navigation) {
            // The GUI alone leaves the list open.
            escape(gui, open_popup{}, true);
            ASSERT_TRUE(gui.drawn("Feedback"));
        }
        escape(gui, chosen, r.gui_sees_key);
        EXPECT_FALSE(gui.drawn("Feedback"));
        EXPECT_EQ(open_popups(), 0);
        EXPECT_EQ(top_open_popup().which, open_popup::kind::none);
        EXPECT_TRUE(gui.drawn("##Title"));  // the form is still there
    }
}

// A pop-up that the GUI closed itself is not closed again: that would close the one under it.
TEST(escape_on_a_popup, closes_only_the_top_one_of_two_popups) {
    for (const bool gui_sees_key : {true, false}) {
        SCOPED_TRACE(gui_sees_key);
        gui_fixture gui;
        int opening = 2;
        const auto two_popups = [&] {
            ImGui::Begin("host");
            if (opening == 2) {
                ImGui::OpenPopup("outer");
            }
            if (ImGui::BeginPopup("outer")) {
                ImGui::TextUnformatted("outer");
                if (opening == 2) {
                    ImGui::OpenPopup("inner");
                }
                if (ImGui::BeginPopup("inner")) {
                    ImGui::TextUnformatted("inner");
                    ImGui::EndPopup();
                }
                ImGui::EndPopup();
            }
            opening = 0;
            ImGui::End();
        };
        gui.draw_instead(two_popups);
        gui.frames(2);
        ASSERT_EQ(open_popups(), 2);
        const open_popup chosen = top_open_popup();
        EXPECT_EQ(chosen.level, 1);

        escape(gui, chosen, gui_sees_key, two_popups);
        EXPECT_EQ(open_popups(), 1);
        EXPECT_EQ(top_open_popup().level, 0);
    }
}

// The image editor listing one screenshot.
class escape_in_the_editor : public ::testing::Test {
protected:
    escape_in_the_editor() {
        editor_test::reset_editor_values();
        gui.ui().refresh_attachments(
            std::vector<std::filesystem::path>{editor_test::write_png(captures, "shot-20250107T101500Z.png", 320, 200)});
        gui.frame();
    }

    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(escape_in_the_editor, closes_a_rows_menu) {
    gui.click("shot-20250107T101500Z", 1);
    gui.frame();
    ASSERT_TRUE(gui.drawn("Revert image to original"));
    const open_popup chosen = top_open_popup();
    EXPECT_EQ(chosen.which, open_popup::kind::gui_popup);

    escape(gui, chosen, false);
    EXPECT_FALSE(gui.drawn("Revert image to original"));
    EXPECT_EQ(open_popups(), 0);
}

TEST_F(escape_in_the_editor, closes_the_text_popup_as_its_cancel_does_and_keeps_the_text) {
    gui.click("shot-20250107T101500Z");
    gui.click("Edit Image");
    gui.click("\xEE\xA4\x89");  // the text tool
    const test_support::screen_rect canvas = gui.find("canvas");
    gui.click_at(ImVec2(canvas.min.x + 100.0F, canvas.min.y + 80.0F));
    gui.frame();
    gui.type_text("draft");
    gui.frame();
    ASSERT_TRUE(gui.drawn("Apply"));

    // Shown on another page, it is not open to Escape.
    show(gui, issue_page::create_issue);
    gui.frame();
    EXPECT_EQ(top_open_popup().which, open_popup::kind::none);
    show(gui, issue_page::edit_image);
    gui.frame();

    const open_popup chosen = top_open_popup();
    EXPECT_EQ(chosen.which, open_popup::kind::text_popup);
    // The GUI sees the key too: its text field, were it drawn, would take back what was typed.
    escape(gui, chosen, true);
    EXPECT_FALSE(text_popup_pending);
    EXPECT_EQ(current_tool, annotation_kind::none);
    EXPECT_STREQ(annotation_text_buffer.data(), "draft");
    EXPECT_FALSE(gui.drawn("Apply"));
    EXPECT_TRUE(editor_test::item(0).annotations.empty());
}

}  // namespace
