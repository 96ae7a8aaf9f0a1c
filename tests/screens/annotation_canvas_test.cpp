/*
 * Tests the annotation canvas, which draws the selected picture attachment and turns pointer
 * presses and drags on it into annotations stored as fractions of the shown picture. The fixture
 * sets the shared state to one 1920 by 1080 attachment with the arrow tool. It then drives whole
 * ImGui frames by hand, placing the canvas in a child at child_origin and feeding pointer position
 * and button through ImGuiIO. Each drag spans five frames: hover, press, a held move to the
 * midpoint, arrival at the end, and release. The checks read the attachment's annotations, the
 * drag flag and the text pop-up fields.
 */
#include "screens/annotation_canvas.h"
#include "state/shared_state.h"
#include "tests/screens/annotation_gl_context.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <mutex>

namespace {

using namespace issue_reporter;

// Frames of a bare window holding the canvas in a child of a given size, driven through ImGuiIO,
// rendered by the real OpenGL back end.
class annotation_canvas_frames : public annotation_gl_context {
protected:
    // Screen position of the child's top-left corner; pointer positions given in canvas pixels are
    // offset by it.
    const ImVec2 child_origin{20.0F, 30.0F};

    void SetUp() override {
        annotation_gl_context::SetUp();
        // Ending the frame that the base set-up left open lets frame() begin and end each frame
        // itself.
        ImGui::EndFrame();  // frames are driven one by one below
        ImGui::GetIO().DisplaySize = ImVec2(1200.0F, 900.0F);
        ImGui::GetIO().DeltaTime = 1.0F / 60.0F;

        attachments.clear();
        attachment_item picture;
        // Only 2 by 2 texels are uploaded; the canvas fits the picture by the width and height set
        // below, not by the texture's size.
        picture.texture = upload(2, 2, std::vector<std::uint8_t>(16, 200));
        picture.texture_loaded = true;
        picture.width = 1920;
        picture.height = 1080;
        picture.path = "/captures/shot.png";
        attachments.push_back(picture);
        selected_item = 0;
        annotation_editor_on = true;
        current_tool = annotation_kind::arrow;
        // All the state the canvas reads or writes is reset, so each test starts with no drag and
        // no pending pop-up.
        canvas_dragging = false;
        text_popup_pending = false;
        annotation_text_buffer.fill('\0');
    }

    void TearDown() override {
        attachments.clear();
        selected_item = -1;
        annotation_editor_on = false;
        // Opens a frame for the base tear-down to end, matching the EndFrame in SetUp.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();  // the base class ends a frame
        annotation_gl_context::TearDown();
    }

    // One frame with the pointer at `pointer` (canvas pixels) and the left button held or not.
    void frame(ImVec2 pointer, bool left_down) {
        ImGuiIO& io = ImGui::GetIO();
        // Adding child_origin turns canvas pixels into screen coordinates; the window sits at 0,0
        // with no padding, so the child starts exactly there.
        io.MousePos = ImVec2(child_origin.x + pointer.x, child_origin.y + pointer.y);
        io.MouseDown[0] = left_down;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0F, 0.0F));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
        ImGui::Begin("##canvas host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorScreenPos(child_origin);
        ImGui::BeginChild("##pic child", child_size, false);
        {
            // The canvas reads and writes shared state, so it is drawn with state_mutex held.
            const std::lock_guard<std::mutex> lock(state_mutex);
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            const ImVec2 canvas = ImGui::GetContentRegionAvail();
            // The canvas gets the child's whole content area, from p0 to p0 plus the available
            // size.
            draw_annotation_canvas(window, p0, canvas, ImVec2(p0.x + canvas.x, p0.y + canvas.y));
        }
        ImGui::EndChild();
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    void drag(ImVec2 from, ImVec2 to) {
        frame(from, false);
        frame(from, true);
        // The midpoint frame gives the canvas a move with the button held before the release.
        frame(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2), true);
        frame(to, true);
        frame(to, false);
    }

    const std::vector<annotation>& shapes() const { return attachments[0].annotations; }

    ImVec2 child_size{675.0F, 500.0F};
    issue_window window;
};

TEST(fitted_picture_size, fits_the_width_first_then_the_height_and_never_enlarges) {
    struct fit_case {
        ImVec2 picture;
        ImVec2 child;
        ImVec2 shown;
    };
    // Width decides first: 1920 by 1080 in 675 by 500 scales by 675/1920, which gives 379.6875
    // high and fits. For 2000 by 600 in 500 by 100, width would give 150 high, so the height scale
    // of 1/6 gives 333.33 wide. 400 by 300 already fits and keeps its size.
    const fit_case cases[] = {
        {{1920, 1080}, {675, 500}, {675, 379.6875F}},
        {{1080, 1920}, {675, 500}, {281.25F, 500}},
        {{400, 300}, {675, 500}, {400, 300}},
        {{2000, 600}, {500, 100}, {333.33333F, 100}},
    };
    for (const fit_case& c : cases) {
        const ImVec2 shown = fitted_picture_size(c.picture.x, c.picture.y, c.child);
        EXPECT_FLOAT_EQ(shown.x, c.shown.x) << c.picture.x << "x" << c.picture.y;
        EXPECT_FLOAT_EQ(shown.y, c.shown.y) << c.picture.x << "x" << c.picture.y;
    }
}

TEST_F(annotation_canvas_frames, drags_store_fractions_of_the_shown_picture_for_arrow_and_ellipse) {
    // 1920 by 1080 is shown at 675 by 379.6875 in a 675 by 500 child. The GUI floors pointer
    // positions to whole pixels.
    for (const annotation_kind tool : {annotation_kind::arrow, annotation_kind::ellipse}) {
        current_tool = tool;
        // From (135,75) to (540,300): across, 135/675 is 0.2 and 540/675 is 0.8; down, y is
        // divided by the shown height 379.6875.
        drag(ImVec2(135.0F, 75.0F), ImVec2(540.0F, 300.0F));
    }
    ASSERT_EQ(shapes().size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const annotation& shape = shapes()[i];
        EXPECT_EQ(shape.kind, i == 0 ? annotation_kind::arrow : annotation_kind::ellipse);
        EXPECT_FLOAT_EQ(shape.from.x, 0.2F);
        EXPECT_FLOAT_EQ(shape.from.y, 75.0F / 379.6875F);
        EXPECT_FLOAT_EQ(shape.to.x, 0.8F);
        EXPECT_FLOAT_EQ(shape.to.y, 300.0F / 379.6875F);
        // image_size keeps the attachment's own pixel size, so the fractions can be mapped back
        // onto the full picture.
        EXPECT_EQ(shape.image_size.x, 1920.0F);
        EXPECT_EQ(shape.image_size.y, 1080.0F);
        EXPECT_TRUE(shape.text.empty());
    }
    EXPECT_FALSE(canvas_dragging);
}

TEST_F(annotation_canvas_frames, drag_that_ends_off_the_canvas_still_makes_its_shape) {
    // The end lies outside the picture, and its fractions go past 1 rather than being clamped:
    // 1012/675 across.
    drag(ImVec2(270.0F, 150.0F), ImVec2(1012.5F, 759.375F));  // floored to (1012, 759)
    ASSERT_EQ(shapes().size(), 1U);
    EXPECT_FLOAT_EQ(shapes()[0].from.x, 0.4F);
    EXPECT_FLOAT_EQ(shapes()[0].to.x, 1012.0F / 675.0F);
    EXPECT_FLOAT_EQ(shapes()[0].to.y, 759.0F / 379.6875F);
}

TEST_F(annotation_canvas_frames, click_without_movement_stores_a_point_shape) {
    drag(ImVec2(135.0F, 75.0F), ImVec2(135.0F, 75.0F));
    ASSERT_EQ(shapes().size(), 1U);
    EXPECT_FLOAT_EQ(shapes()[0].from.x, 0.2F);
    EXPECT_EQ(shapes()[0].from.x, shapes()[0].to.x);
    EXPECT_EQ(shapes()[0].from.y, shapes()[0].to.y);
}

TEST_F(annotation_canvas_frames, nothing_is_made_while_the_editor_is_off_or_without_a_tool) {
    annotation_editor_on = false;
    drag(ImVec2(10, 10), ImVec2(100, 100));
    annotation_editor_on = true;
    current_tool = annotation_kind::none;
    drag(ImVec2(10, 10), ImVec2(100, 100));
    EXPECT_TRUE(shapes().empty());
    EXPECT_FALSE(canvas_dragging);
    EXPECT_FALSE(text_popup_pending);
}

TEST_F(annotation_canvas_frames, press_off_the_canvas_starts_no_drag) {
    // The release inside the canvas afterwards does not start a shape either.
    drag(ImVec2(700, 20), ImVec2(100, 100));  // right of the 675-pixel canvas
    EXPECT_TRUE(shapes().empty());
}

// The sent PNG holds the picture only: a press on the canvas beside or below the shown picture makes
// nothing, whatever the tool, and leaves an open text pop-up where it is.
TEST_F(annotation_canvas_frames, a_press_off_the_picture_starts_no_shape_and_opens_no_popup) {
    struct press_case {
        const char* where;
        ImVec2 picture;  // shown in the 675 by 500 child at...
        ImVec2 press;
    };
    // 380 lies just past the shown height of 379.6875. The 320 by 200 picture is smaller than the
    // child and is shown at its own size, so (330,210) misses it on both axes.
    const press_case cases[] = {
        {"below a wide picture", {1920, 1080}, {100, 390}},   // shown 675 by 379.6875
        {"just below its last row", {1920, 1080}, {300, 380}},
        {"beside a tall picture", {1080, 1920}, {300, 100}},  // shown 281.25 by 500
        {"below and beside a small one", {320, 200}, {330, 210}},
    };
    for (const press_case& c : cases) {
        SCOPED_TRACE(c.where);
        attachments[0].width = static_cast<int>(c.picture.x);
        attachments[0].height = static_cast<int>(c.picture.y);
        for (const annotation_kind tool : {annotation_kind::arrow, annotation_kind::ellipse, annotation_kind::text}) {
            current_tool = tool;
            // Every tool is tried at each spot; releasing over the picture must not turn a press
            // made off it into a shape.
            drag(c.press, ImVec2(50, 50));  // released over the picture
            EXPECT_FALSE(canvas_dragging);
        }
        EXPECT_TRUE(shapes().empty());
        EXPECT_FALSE(text_popup_pending);
    }

    // The text pop-up, opened on the picture, stays at its point.
    attachments[0].width = 320;
    attachments[0].height = 200;
    // (300,190) is on the 320 by 200 picture, and text is still the current tool from the loop, so
    // this press opens the pop-up.
    drag(ImVec2(300, 190), ImVec2(300, 190));
    ASSERT_TRUE(text_popup_pending);
    const ImVec2 popup = text_popup_position;
    // 330 lies right of the 320-wide picture, so this press leaves the pop-up's position and the
    // pending point unchanged.
    drag(ImVec2(330, 190), ImVec2(330, 190));
    EXPECT_EQ(text_popup_position.x, popup.x);
    EXPECT_FLOAT_EQ(pending_text_annotation.from.x, 300.0F / 320.0F);
}

TEST_F(annotation_canvas_frames, press_with_the_text_tool_opens_the_popup_at_its_point) {
    current_tool = annotation_kind::text;
    drag(ImVec2(135.0F, 75.0F), ImVec2(135.0F, 75.0F));
    EXPECT_TRUE(shapes().empty());  // text shapes come from "Apply"
    EXPECT_TRUE(text_popup_pending);
    // The pop-up sits 10 pixels right of and 20 pixels below the pressed screen point.
    EXPECT_FLOAT_EQ(text_popup_position.x, child_origin.x + 135.0F + 10.0F);
    EXPECT_FLOAT_EQ(text_popup_position.y, child_origin.y + 75.0F + 20.0F);
    EXPECT_EQ(pending_text_annotation.kind, annotation_kind::text);
    EXPECT_FLOAT_EQ(pending_text_annotation.from.x, 0.2F);
    EXPECT_FLOAT_EQ(pending_text_annotation.from.y, 75.0F / 379.6875F);
    EXPECT_EQ(pending_text_annotation.to.x, pending_text_annotation.from.x);
    EXPECT_EQ(pending_text_annotation.image_size.x, 1920.0F);

    // A second press moves the pending point.
    drag(ImVec2(540.0F, 300.0F), ImVec2(540.0F, 300.0F));
    EXPECT_FLOAT_EQ(pending_text_annotation.from.x, 0.8F);
}

TEST_F(annotation_canvas_frames, grid_lines_stand_64_pixels_apart_from_the_canvas_corner) {
    // A 300 by 200 canvas holds vertical lines at 0 to 256 and horizontal ones at 0 to 192, each
    // 64 pixels apart.
    child_size = ImVec2(300.0F, 200.0F);
    // The pointer is kept off the canvas, so the frame draws the grid with no drag under way.
    frame(ImVec2(-50, -50), false);
    // The grid is the first thing drawn after the clip rectangle: thin lines of colour (200, 200, 200, 40).
    const ImDrawList* list = nullptr;
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; ++i) {
        const ImDrawList* candidate = ImGui::GetDrawData()->CmdLists[i];
        // The child's draw list is picked out by its owner name, which contains the child's id.
        if (candidate->_OwnerName != nullptr && std::string(candidate->_OwnerName).find("##pic child") != std::string::npos) {
            list = candidate;
        }
    }
    ASSERT_NE(list, nullptr);
    // Lines start half a pixel in; a line's vertices lie in pairs on both sides of its centre line.
    std::vector<float> vertical;
    std::vector<float> horizontal;
    for (const ImDrawVert& vertex : list->VtxBuffer) {
        if (vertex.col != IM_COL32(200, 200, 200, 40)) {
            continue;
        }
        // Vertices on the top edge belong to vertical lines and those on the left edge to
        // horizontal ones; each is measured from the line start half a pixel in.
        if (vertex.pos.y == child_origin.y + 0.5F) {
            vertical.push_back(vertex.pos.x - child_origin.x - 0.5F);
        }
        if (vertex.pos.x == child_origin.x + 0.5F) {
            horizontal.push_back(vertex.pos.y - child_origin.y - 0.5F);
        }
    }
    // Groups sorted values that lie within 4 pixels of a group's first value and returns each
    // group's rounded middle, which turns the vertex pairs on both sides of a line into that
    // line's position.
    const auto distinct = [](std::vector<float> values) {
        std::sort(values.begin(), values.end());
        std::vector<float> centres;
        for (std::size_t i = 0; i < values.size();) {
            std::size_t j = i;
            while (j + 1 < values.size() && values[j + 1] - values[i] < 4.0F) {
                ++j;
            }
            centres.push_back(std::round((values[i] + values[j]) / 2.0F));
            i = j + 1;
        }
        return centres;
    };
    EXPECT_EQ(distinct(vertical), (std::vector<float>{0, 64, 128, 192, 256}));
    EXPECT_EQ(distinct(horizontal), (std::vector<float>{0, 64, 128, 192}));
}

}  // namespace
