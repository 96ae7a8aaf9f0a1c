#pragma once

// Reporting a capture, step by step: where the tester clicks and what the window shows once each step
// has been taken. Learned from the program's own pages drawn in this process (gui_fixture, at the
// real window's size, with the same identifiers and the same capture folder), so that a test can
// drive the real window by label and wait for each step to show before taking the next.

#include "foundation/file_helpers.h"
#include "screens/annotation_canvas.h"
#include "screens/edit_image_page.h"
#include "screens/escape_popups.h"
#include "state/shared_state.h"
#include "screens/widget_places.h"
#include "tests/app/running_program.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_shot.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace report_walkthrough {

namespace fs = std::filesystem;
using test_support::pixel_box;
using test_support::screen_rect;

inline const std::string title_text = "Arrow at the crack";
// Typed characters reach the program through a queue; a key such as Return is seen only when a frame
// starts while it is held, which typing by XTEST does not leave time for. So: one line, with the
// characters that the request body must escape.
inline const std::string description_text = R"(Falls through the floor at the "old bridge".)";

// A session's capture folder as the game leaves it: two screenshots, a log and a recording, each
// named with its time stamp, and the "temp" and "sent" folders beside them.
struct capture_session {
    static constexpr const char* shot_name = "shot-20250107T101500Z.png";
    static constexpr const char* dropped_name = "menu-20250107T101600Z.png";
    static constexpr const char* log_name = "game-20250107T101500Z.log";
    static constexpr const char* clip_name = "clip-20250107T101600Z.webm";
    static constexpr int shot_width = 400;
    static constexpr int shot_height = 300;
    static constexpr std::array<std::uint8_t, 3> shot_colour = {40, 90, 160};

    capture_session() {
        shot_bytes = plain_png(shot_width, shot_height, shot_colour);
        folder.write(shot_name, shot_bytes);
        folder.write(dropped_name, plain_png(320, 200, {90, 160, 40}));
        log_bytes = "[game] level loaded\n[game] player fell through the floor at (12, 40)\n";
        folder.write(log_name, log_bytes);
        // More than one read of the HTTP library's buffer, with every byte value in it.
        clip_bytes.resize(100000);
        std::uint32_t state = 2463534242U;
        for (char& byte : clip_bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state & 0xFFU);
        }
        clip_bytes.replace(0, 4, "\x1A\x45\xDF\xA3");
        folder.write(clip_name, clip_bytes);
        // Made now, so that the folder does not change between the two scans of it.
        fs::create_directories(folder.path() / "temp");
        fs::create_directories(folder.path() / "sent");
    }

    // What was written into the capture file of that name.
    const std::string& bytes_of(const fs::path& file) const {
        const std::string name = file.filename().string();
        return name == shot_name ? shot_bytes : name == log_name ? log_bytes : clip_bytes;
    }

    static std::string plain_png(int width, int height, std::array<std::uint8_t, 3> colour) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < width * height; ++i) {
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        }
        std::string png;
        const auto append = [](void* out, void* data, int size) {
            static_cast<std::string*>(out)->append(static_cast<char*>(data), static_cast<std::size_t>(size));
        };
        stbi_write_png_to_func(append, &png, width, height, 3, pixels.data(), width * 3);
        return png;
    }

    test_support::temp_folder folder;
    std::string shot_bytes;
    std::string log_bytes;
    std::string clip_bytes;
};

// A point in the window's pixels, where the pointer goes.
struct point {
    int x = 0;
    int y = 0;
};

// What the window must show once a step has been taken: the pages' own frame at that moment,
// compared inside some boxes, leaving out what may differ (a blinking text cursor).
struct expected_look {
    std::string step;
    test_support::rgb_image frame;
    std::vector<pixel_box> boxes;
    std::vector<pixel_box> skip;

    std::string slug() const {
        std::string text = step;
        std::replace_if(
            text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '-');
        return text;
    }
};

inline bool shows(const test_support::rgb_image& seen, const expected_look& look) {
    return std::all_of(look.boxes.begin(), look.boxes.end(), [&](const pixel_box& box) {
        return test_support::same_inside(seen, look.frame, box, look.skip);
    });
}

// The create-issue form opened from the image editor, and the title and the description typed in.
struct form_steps {
    point create_issue;
    expected_look form_shown;
    point title;
    expected_look title_typed;
    point description;
    expected_look description_typed;
};

struct walkthrough {
    expected_look editor_shown;
    point shot_row;
    expected_look shot_selected;
    point edit_image;
    expected_look editor_on;
    point undo;
    point arrow_from;
    point arrow_to;
    expected_look arrow_dragged;  // the button still held
    expected_look arrow_kept;     // released: the shape stays and the file shows "Modified"
    issue_reporter::annotation arrow;
    form_steps form;
    point type_combo;
    expected_look combo_open;
    expected_look combo_dismissed;  // closed again with Escape, the form as it was
    point bug;
    expected_look bug_chosen;
    point drop;
    expected_look file_dropped;
    point send;
    expected_look issue_created;
    point close;  // on the issue-created page
    std::vector<fs::path> included;  // what goes with the issue, in list order
};

inline point centre_of(const screen_rect& area) {
    return {static_cast<int>(std::floor(area.centre().x)), static_cast<int>(std::floor(area.centre().y))};
}

inline ImVec2 at(point p) { return ImVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }

inline pixel_box box_of(const screen_rect& area) {
    return {static_cast<int>(std::floor(area.min.x)), static_cast<int>(std::floor(area.min.y)),
            static_cast<int>(std::ceil(area.max.x)), static_cast<int>(std::ceil(area.max.y))};
}

// Where a text field's cursor blinks after its last line: that line's end, over the field's height.
inline pixel_box cursor_band(const screen_rect& field, const std::string& last_line) {
    const float x = field.min.x + ImGui::GetStyle().FramePadding.x + ImGui::CalcTextSize(last_line.c_str()).x;
    return {static_cast<int>(x) - 3, static_cast<int>(field.min.y), static_cast<int>(x) + 4,
            static_cast<int>(std::ceil(field.max.y))};
}

inline std::string stem_of(const char* file_name) { return fs::path(file_name).stem().string(); }

// Pages drawn in this process as the real window draws them after its start: with the identifiers
// that running_program starts the program with (the information panel's height, and so every place
// below it, depends on them) and the list's switches at their start values.
inline void set_up_like_the_program(test_support::gui_fixture& gui) {
    gui.options().namespace_name = program_identifiers::namespace_name;
    gui.options().version_id = program_identifiers::version_id;
    gui.options().build_id = program_identifiers::build_id;
    gui.options().session_id = program_identifiers::session_id;
    issue_reporter::all_items_included = true;
    issue_reporter::show_sent_items = false;
}

// Set up like the program, listing the files of `folder`, with the arrow tool chosen and nothing
// being drawn.
inline void list_for_drawing(test_support::gui_fixture& gui, const std::filesystem::path& folder) {
    using namespace issue_reporter;
    set_up_like_the_program(gui);
    current_tool = annotation_kind::arrow;
    canvas_dragging = false;
    text_popup_pending = false;
    gui.ui().refresh_attachments(scan_issue_files(folder.c_str()));
    gui.frames(2);
}

// The fixture's last frame as a step's look, compared inside these areas.
inline expected_look look_of(const test_support::gui_fixture& gui, const char* step,
                             const std::vector<screen_rect>& areas, std::vector<pixel_box> skip = {}) {
    expected_look result{step, gui.picture(), {}, std::move(skip)};
    for (const screen_rect& area : areas) {
        result.boxes.push_back(box_of(area));
    }
    return result;
}

// A click, and the frames in which the pages answer it.
inline void click_in(test_support::gui_fixture& gui, point p) {
    gui.click_at(at(p));
    gui.frames(2);
}

// A text field clicked and typed into: where the click went, where the cursor then blinks after
// the text, and how the field looks (the cursor left out).
struct typed_field {
    point clicked;
    pixel_box cursor;
    expected_look typed;
};

inline typed_field type_into(test_support::gui_fixture& gui, const char* field, const std::string& text,
                             const char* step) {
    const screen_rect area = gui.find(field);
    typed_field result;
    result.clicked = centre_of(area);
    click_in(gui, result.clicked);
    gui.type_text(text.c_str());
    gui.frames(2);
    result.cursor = cursor_band(area, text);
    result.typed = look_of(gui, step, {area}, {result.cursor});
    return result;
}

// Waits until the real window shows the look. On failure both pictures are left in the working
// folder, named after `test_name` and the step, for a look.
inline bool window_shows(const std::string& window, const expected_look& look, std::string_view test_name,
                         std::chrono::milliseconds deadline) {
    const test_support::temp_folder shots;  // outside any capture folder, which the program lists
    test_support::rgb_image seen;
    const bool shown = test_support::wait_until(
        [&] {
            seen = test_support::capture_window(window, shots.path() / "window.ppm");
            return shows(seen, look);
        },
        deadline);
    if (!shown) {
        const std::string stem = std::string(test_name) + "-" + look.slug();
        test_support::write_ppm(seen, stem + "-seen.ppm");
        test_support::write_ppm(look.frame, stem + "-expected.ppm");
        ADD_FAILURE() << "the window never showed " << look.step << "; see " << stem << "-*.ppm in "
                      << fs::current_path();
    }
    return shown;
}

inline constexpr const char* arrow_tool = "\xEE\xA4\x88";   // U+E908
inline constexpr const char* undo_button = "\xEE\xA4\x8A";  // U+E90A
inline constexpr const char* circle_tool = "\xEE\xA4\x84";  // U+E904
inline constexpr const char* text_tool = "\xEE\xA4\x89";    // U+E909

inline form_steps learn_form(test_support::gui_fixture& gui) {
    form_steps f;
    f.create_issue = centre_of(gui.find("Create an issue"));
    click_in(gui, f.create_issue);
    f.form_shown = look_of(gui, "the create-issue form", {gui.find("Send"), gui.find("##Title"), gui.find("##Description")});
    const typed_field title = type_into(gui, "##Title", title_text, "the title typed");
    f.title = title.clicked;
    f.title_typed = title.typed;
    const typed_field description = type_into(gui, "##Description", description_text, "the description typed");
    f.description = description.clicked;
    f.description_typed = description.typed;
    return f;
}

// Where the canvas shows the screenshot: at its own size, since the canvas is larger.
inline screen_rect shot_on(const screen_rect& canvas) {
    return {canvas.min,
            ImVec2(canvas.min.x + capture_session::shot_width, canvas.min.y + capture_session::shot_height)};
}

// From the image editor as it starts to the annotation editor on the screenshot, with its undo
// button learned on the way.
inline void learn_editor_on(test_support::gui_fixture& gui, walkthrough& w) {
    const auto look = [&](const char* step, const std::vector<screen_rect>& areas) { return look_of(gui, step, areas); };
    const auto click = [&](point p) { click_in(gui, p); };

    w.editor_shown = look("the image editor", {gui.find("Create an issue")});
    w.shot_row = centre_of(gui.find(stem_of(capture_session::shot_name)));
    click(w.shot_row);
    w.shot_selected = look("the screenshot selected",
                           {gui.find(stem_of(capture_session::shot_name)), shot_on(gui.find("canvas"))});

    w.edit_image = centre_of(gui.find("Edit Image"));
    click(w.edit_image);
    w.editor_on = look("the annotation editor", {gui.find(arrow_tool), shot_on(gui.find("canvas"))});
    w.undo = centre_of(gui.find(undo_button));
}

// Takes every step in a window of the test's own, except the press of "Send", which would start a
// send from this process.
inline walkthrough learn(const capture_session& captures) {
    using namespace issue_reporter;
    walkthrough w;
    test_support::gui_fixture gui(900, 800);
    list_for_drawing(gui, captures.folder.path());

    const auto look = [&](const char* step, const std::vector<screen_rect>& areas) { return look_of(gui, step, areas); };
    const auto click = [&](point p) { click_in(gui, p); };

    // The image editor.
    learn_editor_on(gui, w);
    const screen_rect canvas = gui.find("canvas");
    const screen_rect picture = shot_on(canvas);
    w.arrow_from = {static_cast<int>(canvas.min.x) + 80, static_cast<int>(canvas.min.y) + 220};
    w.arrow_to = {static_cast<int>(canvas.min.x) + 300, static_cast<int>(canvas.min.y) + 80};
    ImGuiIO& io = ImGui::GetIO();
    gui.move_mouse(at(w.arrow_from));
    io.MouseDown[0] = true;
    gui.frame();
    gui.move_mouse(at(w.arrow_to));
    w.arrow_dragged = look("the arrow dragged", {picture});
    io.MouseDown[0] = false;
    gui.frames(3);
    w.arrow_kept = look("the arrow kept", {gui.find("Modified"), picture});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        for (const attachment_item& item : attachments) {
            if (item.path.filename() == capture_session::shot_name && !item.annotations.empty()) {
                w.arrow = item.annotations.front();
            }
        }
    }

    // The create-issue form.
    w.form = learn_form(gui);

    w.type_combo = centre_of(gui.find("##combo 1"));
    click(w.type_combo);
    w.combo_open = look("the issue types listed", {gui.find("Feedback"), gui.find("Bug")});
    const screen_rect feedback_entry = gui.find("Feedback");
    const screen_rect bug_entry = gui.find("Bug");
    gui.press_key(GLFW_KEY_ESCAPE);
    gui.frames(2);
    w.combo_dismissed = look("the issue types dismissed", {feedback_entry, bug_entry, gui.find("##Title")});
    click(w.type_combo);
    w.bug = centre_of(gui.find("Bug"));
    click(w.bug);
    w.bug_chosen = look("Bug chosen", {gui.find("##combo 1")});

    // The rows of the included files, and the "X" on the row of the file to drop.
    float rows_top = 800.0F;
    float rows_bottom = 0.0F;
    screen_rect dropped_row{};
    std::vector<screen_rect> drop_buttons;
    for (const widget_place& place : noted_widget_places()) {
        if (place.label == "X") {
            drop_buttons.push_back({place.min, place.max});
        }
        for (const char* name : {capture_session::shot_name, capture_session::dropped_name, capture_session::log_name,
                                 capture_session::clip_name}) {
            if (place.label == stem_of(name)) {
                rows_top = std::min(rows_top, place.min.y);
                rows_bottom = std::max(rows_bottom, place.max.y);
                if (std::string(name) == capture_session::dropped_name) {
                    dropped_row = {place.min, place.max};
                }
            }
        }
    }
    for (const screen_rect& button : drop_buttons) {
        if (button.centre().y >= dropped_row.min.y && button.centre().y <= dropped_row.max.y) {
            w.drop = centre_of(button);
        }
    }
    click(w.drop);
    w.file_dropped = look("the file dropped", {screen_rect{ImVec2(0.0F, rows_top), ImVec2(900.0F, rows_bottom)}});
    w.send = centre_of(gui.find("Send"));
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        for (const attachment_item& item : attachments) {
            if (item.included) {
                w.included.push_back(item.path);
            }
        }
        // Where the send ends, with the pointer left on "Send".
        gui.ui().page = static_cast<std::uint32_t>(issue_page::issue_created);
        status_hint = "Upload finished";
    }
    gui.move_mouse(at(w.send));
    gui.frames(2);
    const screen_rect last_line = gui.find("You can press close to exit");
    // The top bar, the heading and its lines, and the line below, where a failure would be told.
    const ImVec2 below_last_line(900.0F, last_line.max.y + 2.0F * last_line.height());
    w.issue_created = look("Issue created!", {screen_rect{ImVec2(0.0F, 0.0F), below_last_line}});
    w.close = centre_of(gui.find("Close"));
    return w;
}

// The editor's text pop-up opened on the screenshot, a word typed into it, and the pop-up dismissed
// with Escape.
struct text_popup_steps {
    walkthrough editor;  // the steps up to the annotation editor on the screenshot
    point text_tool_button;
    expected_look text_tool_chosen;
    point on_picture;
    expected_look popup_open;
    std::string word = "crack";
    expected_look word_typed;    // in the pop-up, and in red on the picture where it was clicked
    expected_look popup_closed;  // no pop-up, no word, no tool chosen, nothing added to the screenshot
};

inline text_popup_steps learn_text_popup(const capture_session& captures) {
    using namespace issue_reporter;
    text_popup_steps t;
    test_support::gui_fixture gui(900, 800);
    list_for_drawing(gui, captures.folder.path());
    learn_editor_on(gui, t.editor);

    t.text_tool_button = centre_of(gui.find(text_tool));
    click_in(gui, t.text_tool_button);
    const screen_rect tool_bar{gui.find(circle_tool).min, gui.find(text_tool).max};
    t.text_tool_chosen = look_of(gui, "the text tool chosen", {tool_bar});

    const screen_rect canvas = gui.find("canvas");
    t.on_picture = {static_cast<int>(canvas.min.x) + 60, static_cast<int>(canvas.min.y) + 60};
    click_in(gui, t.on_picture);
    t.popup_open = look_of(gui, "the text pop-up", {gui.find("Apply"), gui.find("Cancel")});

    // The word's place on the picture, clear of the pop-up below it.
    const screen_rect word{ImVec2(at(t.on_picture).x - 2.0F, at(t.on_picture).y - 2.0F),
                           ImVec2(at(t.on_picture).x + ImGui::CalcTextSize(t.word.c_str()).x + 4.0F,
                                  at(t.on_picture).y + ImGui::GetFontSize() + 2.0F)};
    gui.type_text(t.word.c_str());
    gui.frames(2);
    t.word_typed = look_of(gui, "the word typed", {gui.find("Apply"), gui.find("Cancel"), word});

    const ImGuiWindow* popup = ImGui::FindWindowByName(text_popup_title);
    const screen_rect popup_area{popup->Pos, ImVec2(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y)};
    close_popup(top_open_popup());  // what Escape does to the pop-up on top
    gui.frames(2);
    t.popup_closed = look_of(gui, "the text pop-up dismissed",
                             {popup_area, word, tool_bar, gui.find(stem_of(capture_session::shot_name))});
    return t;
}

// The tester's hands and eyes on the real window.
class tester {
public:
    // `test_name` names the pictures left for a look when the window never shows a step.
    tester(std::string window, fs::path shots, std::string test_name)
        : window_(std::move(window)), shots_(std::move(shots)), test_name_(std::move(test_name)) {}

    void click(point at) const { test_support::click_at(window_, at.x, at.y); }

    // Waits until the window shows what the step should have led to.
    bool sees(const expected_look& look, std::chrono::milliseconds deadline = std::chrono::seconds(15)) const {
        return window_shows(window_, look, test_name_, deadline);
    }

    // From the image editor to the form, with the title and the description typed in.
    bool writes_form(const form_steps& form) const {
        click(form.create_issue);
        if (!sees(form.form_shown)) {
            return false;
        }
        click(form.title);
        test_support::type_text(window_, title_text);
        if (!sees(form.title_typed)) {
            return false;
        }
        click(form.description);
        test_support::type_text(window_, description_text);
        return sees(form.description_typed);
    }

    // Press, move and release, each seen in a frame of its own: the window shows the whole arrow
    // while the button is held, and keeps it after the release. A press that the program saw only
    // once the pointer had arrived starts the arrow there, which shows as no arrow at all; that
    // attempt is undone and the drag made again.
    bool drags_arrow(const walkthrough& w) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            test_support::move_pointer(window_, w.arrow_from.x, w.arrow_from.y);
            test_support::press_button();
            test_support::move_pointer(window_, w.arrow_to.x, w.arrow_to.y);
            const bool dragged = quietly_sees(w.arrow_dragged, std::chrono::seconds(5));
            test_support::release_button();
            if (dragged) {
                return sees(w.arrow_kept);
            }
            std::cerr << "The press was seen late; drawing the arrow again.\n";
            click(w.undo);
            test_support::move_pointer(window_, 10, 10);  // away from the tool bar and its tooltips
            if (!sees(w.editor_on)) {
                return false;
            }
        }
        ADD_FAILURE() << "the arrow could not be drawn";
        return false;
    }

private:
    bool quietly_sees(const expected_look& look, std::chrono::milliseconds deadline) const {
        return test_support::wait_until(
            [&] {
                return shows(test_support::capture_window(window_, shots_ / "window.ppm"), look);
            },
            deadline);
    }

    std::string window_;
    fs::path shots_;
    std::string test_name_;
};

// The strongest red in the 3 by 3 pixels around (x, y): an anti-aliased line of width 2 has at least
// one fully covered pixel there.
inline bool red_near(const unsigned char* rgb, int width, int height, float x, float y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = static_cast<int>(std::floor(x)) + dx;
            const int py = static_cast<int>(std::floor(y)) + dy;
            if (px < 0 || py < 0 || px >= width || py >= height) {
                continue;
            }
            const unsigned char* p = rgb + (static_cast<std::size_t>(py) * width + px) * 3;
            if (p[0] >= 230 && p[1] <= 30 && p[2] <= 30) {
                return true;
            }
        }
    }
    return false;
}

// The uploaded screenshot: the picture at its own size in its own colour, with the arrow drawn in red
// where the tester dragged it.
inline void expect_annotated_screenshot(const std::string& png, const issue_reporter::annotation& arrow,
                                        int shot_width, int shot_height, std::array<std::uint8_t, 3> colour) {
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                               static_cast<int>(png.size()), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << "the uploaded screenshot is no PNG";
    EXPECT_EQ(width, shot_width);
    EXPECT_EQ(height, shot_height);
    const auto colour_at = [&](int x, int y) {
        const unsigned char* p = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> plain = {colour[0], colour[1], colour[2]};

    const float x0 = arrow.from.x * static_cast<float>(width);
    const float y0 = arrow.from.y * static_cast<float>(height);
    const float x1 = arrow.to.x * static_cast<float>(width);
    const float y1 = arrow.to.y * static_cast<float>(height);
    for (const float t : {0.05F, 0.25F, 0.5F, 0.75F, 0.95F}) {
        EXPECT_TRUE(red_near(rgb, width, height, x0 + t * (x1 - x0), y0 + t * (y1 - y0)))
            << "no red on the arrow at " << t << " of its length";
    }
    // 40 pixels to the side of the arrow's middle, and the corners: the picture's own colour.
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int side_x = static_cast<int>((x0 + x1) / 2.0F - 40.0F * (y1 - y0) / length);
    const int side_y = static_cast<int>((y0 + y1) / 2.0F + 40.0F * (x1 - x0) / length);
    EXPECT_EQ(colour_at(side_x, side_y), plain);
    EXPECT_EQ(colour_at(0, 0), plain);
    EXPECT_EQ(colour_at(width - 1, height - 1), plain);
    stbi_image_free(rgb);
}

}  // namespace report_walkthrough
