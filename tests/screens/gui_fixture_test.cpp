/*
 * Checks the test fixture that the page tests build on. It draws a window through draw_instead,
 * finds widgets by label, clicks a button and a text field, and types text and a key into the
 * focused field.
 */
#include "screens/styled_widgets.h"
#include "screens/widget_places.h"

#include "tests/support/gui_fixture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_stdlib.h>

namespace {

using test_support::gui_fixture;

// The later page tests type into fields and click widgets by label: the fixture must deliver both.
TEST(gui_fixture, clicks_by_label_and_types_into_the_focused_field) {
    gui_fixture gui;
    std::string text;
    int clicks = 0;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("fixture check", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::InputText("##field", &text);
        // The field's label is hidden, so it is recorded here; the later click finds it under this
        // label.
        issue_reporter::note_widget_place("##field");
        if (issue_reporter::blue_button("Press me")) {
            ++clicks;
        }
        ImGui::End();
    };
    gui.draw_instead(draw);
    gui.frame();
    // Looking up a label that was not drawn throws instead of returning an empty box.
    EXPECT_THROW(gui.find("Not drawn"), std::runtime_error);

    gui.click("Press me");
    EXPECT_EQ(clicks, 1);

    gui.click("##field");
    gui.type_text("Crash \xC3\xBC");
    // One backspace leaves "Crash ", so the two trailing bytes are removed together as one
    // character.
    gui.press_key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(text, "Crash ");
}

}  // namespace
