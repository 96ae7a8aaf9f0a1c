// A tester who previews screenshot after screenshot all day: the real program under the test display
// keeps its resident size bounded, and a picture it released on the way comes back, with its arrow,
// when it is selected again and when it is sent, read anew from its file.
//
// Each new screenshot lands in the capture folder newer than the ones before it, so its row is always
// the one below the two annotated screenshots, whose time stamps lie in the future and keep them on
// top. Where to click and what the window must show come from the same pages drawn in this process.

#include "screens/texture_budget.h"
#include "tests/app/report_walkthrough.h"
#include "tests/app/running_program.h"
#include "tests/submission/feedback_service.h"
#include "tests/support/window_frame.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace report_walkthrough;
using colour = std::array<std::uint8_t, 3>;

constexpr int view_count = 150;
constexpr int view_width = 1280;
constexpr int view_height = 720;

// Apart from each other by more than a probe's tolerance, and from the annotated screenshots and the
// canvas.
colour view_colour(int k) {
    return {static_cast<std::uint8_t>(k % 50 * 5), static_cast<std::uint8_t>(100 + k / 50 * 30), 100};
}

std::string view_name(int k) {
    char name[64];
    std::snprintf(name, sizeof name, "view-20250107T%02d%02d00Z.png", k / 60, k % 60);
    return name;
}

// One of the two screenshots the tester draws on: its file, its row, and the looks of drawing an
// arrow on it.
struct annotated_shot {
    const char* name;
    colour fill;
    point row;
    point box;                // its check box
    expected_look selected;   // its row clicked
    expected_look with_arrow;  // shown with its arrow, whatever the list beside it shows
    walkthrough steps;        // arrow_from, arrow_to, arrow_dragged, arrow_kept, arrow, undo, editor_on
};

struct learned {
    expected_look editor_shown;
    std::array<annotated_shot, 2> shots{{{"keep-20990101T000100Z.png", {230, 40, 40}, {}, {}, {}, {}, {}},
                                         {"also-20990101T000000Z.png", {40, 40, 230}, {}, {}, {}, {}, {}}}};
    point edit_image;
    point newest_view_row;
    point canvas_probe;  // inside a previewed screenshot
    point master_box;
    std::array<expected_look, 3> inclusion_steps;  // all excluded, the first included, both included
    form_steps form;
    point send;
};

// The annotated screenshots and the first view, where the program will find them.
void write_first_captures(const fs::path& folder) {
    for (const annotated_shot& shot : learned{}.shots) {
        std::ofstream(folder / shot.name, std::ios::binary)
            << capture_session::plain_png(capture_session::shot_width, capture_session::shot_height, shot.fill);
    }
    std::ofstream(folder / view_name(0), std::ios::binary)
        << capture_session::plain_png(view_width, view_height, view_colour(0));
}

learned learn(const fs::path& folder) {
    using namespace issue_reporter;
    learned l;
    test_support::gui_fixture gui(900, 800);
    list_for_drawing(gui, folder);
    const auto look = [&](const char* step, const std::vector<test_support::screen_rect>& areas) {
        return look_of(gui, step, areas);
    };

    l.editor_shown = look("the image editor", {gui.find("Create an issue")});
    l.master_box = centre_of(gui.find(" "));
    for (std::size_t i = 0; i < l.shots.size(); ++i) {
        annotated_shot& shot = l.shots[i];
        const test_support::screen_rect row = gui.find(stem_of(shot.name));
        shot.row = centre_of(row);
        shot.box = centre_of(gui.find(" ", static_cast<int>(i) + 1));  // after the master box
        click_in(gui, shot.row);
        const auto picture_area = [&] {
            const test_support::screen_rect canvas = gui.find("canvas");
            return test_support::screen_rect{canvas.min, ImVec2(canvas.min.x + capture_session::shot_width,
                                                                 canvas.min.y + capture_session::shot_height)};
        };
        shot.selected = look("the screenshot selected", {row, picture_area()});
        if (i == 0) {
            l.edit_image = centre_of(gui.find("Edit Image"));
            click_in(gui, l.edit_image);
        }
        const test_support::screen_rect canvas = gui.find("canvas");
        const test_support::screen_rect picture = picture_area();
        walkthrough& w = shot.steps;
        w.editor_on = look("the annotation editor", {gui.find(arrow_tool), picture});
        w.undo = centre_of(gui.find(undo_button));
        w.arrow_from = {static_cast<int>(canvas.min.x) + 60, static_cast<int>(canvas.min.y) + 240};
        w.arrow_to = {static_cast<int>(canvas.min.x) + 320, static_cast<int>(canvas.min.y) + 60};
        gui.move_mouse(at(w.arrow_from));
        ImGui::GetIO().MouseDown[0] = true;
        gui.frame();
        gui.move_mouse(at(w.arrow_to));
        w.arrow_dragged = look("the arrow dragged", {picture});
        ImGui::GetIO().MouseDown[0] = false;
        gui.frames(3);
        w.arrow_kept = look("the arrow kept", {gui.find("Modified", static_cast<int>(i)), picture});
        shot.with_arrow = look("the screenshot with its arrow", {picture});
        std::lock_guard<std::mutex> lock(state_mutex);
        w.arrow = attachments.at(static_cast<std::size_t>(selected_item)).annotations.at(0);
    }

    l.newest_view_row = centre_of(gui.find(stem_of(view_name(0).c_str())));
    click_in(gui, l.newest_view_row);
    const test_support::screen_rect canvas = gui.find("canvas");
    l.canvas_probe = {static_cast<int>(canvas.min.x) + 20, static_cast<int>(canvas.min.y) + 20};

    // Only the two annotated screenshots go with the issue; the first is selected again before.
    click_in(gui, l.shots[0].row);
    const point boxes[] = {l.master_box, l.shots[0].box, l.shots[1].box};
    for (std::size_t i = 0; i < l.inclusion_steps.size(); ++i) {
        click_in(gui, boxes[i]);
        // The boxes only: beside them, a long list shows its scroll bar.
        l.inclusion_steps[i] = look("a check box clicked", {gui.find(" ", 0), gui.find(" ", 1), gui.find(" ", 2)});
    }

    l.form = learn_form(gui);
    l.send = centre_of(gui.find("Send"));
    return l;
}

// A kibibyte figure of the process's /proc status ("VmRSS", "VmHWM"), in MiB.
double status_mib(int pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0.0;
}

bool looks_like(const std::optional<colour>& seen, const colour& expected) {
    if (!seen) {
        return false;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int((*seen)[c]) - int(expected[c])) > 2) {
            return false;
        }
    }
    return true;
}

TEST(previews_memory, screenshot_after_screenshot_stays_within_a_bound_and_a_released_picture_comes_back_with_its_arrow) {
    test_support::temp_folder captures;
    test_support::temp_folder waiting;  // the views the game has not taken yet, on the same disk
    write_first_captures(captures.path());
    const learned l = learn(captures.path());
    // The views, made now so that each lands whole with one rename.
    {
        std::vector<std::thread> makers;
        for (int part = 0; part < 4; ++part) {
            makers.emplace_back([&, part] {
                for (int k = 1 + part; k < view_count; k += 4) {
                    std::ofstream(waiting.path() / view_name(k), std::ios::binary)
                        << capture_session::plain_png(view_width, view_height, view_colour(k));
                }
            });
        }
        for (std::thread& maker : makers) {
            maker.join();
        }
    }

    feedback_service service;
    test_support::temp_folder home;
    running_program program(captures.path().string(), {{"HOME", home.path().string()}}, {},
                            {service.base_url(), service.token});
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    test_support::temp_folder shots;
    const tester hands(window, shots.path(), "previews_memory");
    test_support::move_pointer(window, 10, 10);
    ASSERT_TRUE(hands.sees(l.editor_shown));

    // An arrow on each of the two screenshots.
    for (std::size_t i = 0; i < l.shots.size(); ++i) {
        hands.click(l.shots[i].row);
        if (i == 0) {
            ASSERT_TRUE(hands.sees(l.shots[i].selected));
            hands.click(l.edit_image);
        }
        ASSERT_TRUE(hands.sees(l.shots[i].steps.editor_on));
        ASSERT_TRUE(hands.drags_arrow(l.shots[i].steps));
    }
    const int pid = program.child->pid();
    const double resident_at_start = status_mib(pid, "VmRSS");

    // Screenshot after screenshot, each previewed as it lands: clicks on its row until it shows (a
    // click may come before the list has it, or while its row is new and not yet hoverable).
    for (int k = 0; k < view_count; ++k) {
        if (k > 0) {
            fs::rename(waiting.path() / view_name(k), captures.path() / view_name(k));
        }
        int clicks = 0;
        const bool shown = test_support::wait_until(
            [&] {
                // Every other click a little to the side: two quick clicks on one spot make a double
                // click, whose second click the GUI does not take for a click on a new row there.
                test_support::quick_click(window, l.newest_view_row.x + clicks++ % 2 * 20, l.newest_view_row.y);
                return test_support::wait_until(
                    [&] {
                        const auto seen = test_support::window_pixel(window, l.canvas_probe.x, l.canvas_probe.y);
                        return looks_like(seen, view_colour(k));
                    },
                    std::chrono::milliseconds(100));
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(shown) << "screenshot " << k << " never showed";
    }
    // Without release every preview would keep its 3.5 MiB: over 500 MiB for these. Allowed: the budget,
    // and as much again for the released memory not yet handed back and the decode of a picture.
    const double budget_mib = static_cast<double>(issue_reporter::texture_budget::default_bytes) / (1 << 20);
    double allowed = 2.0 * budget_mib;
#if defined(__SANITIZE_ADDRESS__)
    allowed += 256.0;  // AddressSanitizer holds freed memory in its quarantine, 256 MiB by default
#endif
    const double peak = status_mib(pid, "VmHWM");
    EXPECT_LT(peak, resident_at_start + allowed)
        << "started at " << resident_at_start << " MiB, peaked at " << peak << " MiB";

    // The first screenshot was released long ago: selected again, it shows with its arrow.
    hands.click(l.shots[0].row);
    ASSERT_TRUE(hands.sees(l.shots[0].with_arrow));

    // The game writes both screenshots anew before the send. The first, on show, goes out as it was
    // read when it was selected again, and its newer file stays to be sent. The second was released
    // as well, so Send reads it again: its newer file is what goes out, with the arrow, and moves.
    const colour newer = {40, 200, 40};
    const std::string newer_bytes =
        capture_session::plain_png(capture_session::shot_width, capture_session::shot_height, newer);
    for (const annotated_shot& shot : l.shots) {
        std::ofstream(waiting.path() / shot.name, std::ios::binary) << newer_bytes;
        fs::rename(waiting.path() / shot.name, captures.path() / shot.name);
    }

    // Sent together: both go out with their arrows.
    const point boxes[] = {l.master_box, l.shots[0].box, l.shots[1].box};
    for (std::size_t i = 0; i < l.inclusion_steps.size(); ++i) {
        hands.click(boxes[i]);
        ASSERT_TRUE(hands.sees(l.inclusion_steps[i]));
    }
    ASSERT_TRUE(hands.writes_form(l.form));
    hands.click(l.send);
    ASSERT_TRUE(service.wait_for_requests(4)) << program.child->err();

    std::vector<std::string> names;
    std::map<std::string, std::string> uploaded;
    for (const auto& request : service.requests()) {
        if (request.method == "POST") {
            const nlohmann::json body = nlohmann::json::parse(request.body);
            for (const auto& file : body["files"]) {
                names.push_back(file["filepath"]);
            }
        } else if (request.method == "PUT") {
            const std::string path = request.path.substr(0, request.path.find('?'));
            uploaded[names.at(std::stoul(path.substr(path.rfind('/') + 1)))] = service.uploaded_bytes(request);
        }
    }
    ASSERT_EQ(uploaded.size(), 2U);
    for (std::size_t i = 0; i < l.shots.size(); ++i) {
        const annotated_shot& shot = l.shots[i];
        SCOPED_TRACE(shot.name);
        ASSERT_EQ(uploaded.count(shot.name), 1U);
        expect_annotated_screenshot(uploaded.at(shot.name), shot.steps.arrow, capture_session::shot_width,
                                    capture_session::shot_height, i == 0 ? shot.fill : newer);
    }
    const fs::path sent = captures.path() / "sent";
    EXPECT_TRUE(test_support::wait_until([&] { return fs::exists(sent / l.shots[1].name); }));

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(feedback_service::read_file(sent / l.shots[1].name), newer_bytes);
    EXPECT_FALSE(fs::exists(sent / l.shots[0].name));
    EXPECT_EQ(feedback_service::read_file(captures.path() / l.shots[0].name), newer_bytes);
}

}  // namespace
