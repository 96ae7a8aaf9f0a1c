// The real window at rest: it costs next to nothing, and still shows at once what a tester does,
// what lands in the capture folder, what a send does and what the GUI schedules on its own (a
// tooltip after a rest, the text cursor's blink). Where to point and what the window must show come
// from the same pages drawn in this process over the same folder.

#include "tests/app/capture_list_look.h"
#include "tests/app/processor_share.h"
#include "tests/app/report_walkthrough.h"
#include "tests/app/running_program.h"
#include "tests/submission/feedback_service.h"

#include "foundation/file_helpers.h"
#include "screens/palette.h"

namespace {

namespace fs = std::filesystem;
using report_walkthrough::capture_session;
using report_walkthrough::expected_look;
using report_walkthrough::point;
using test_support::screen_rect;

using processor_share::idle_bound;

// Where things are and how they look, from the pages drawn in this process over the session's
// folder with the first screenshot selected.
struct resting_looks {
    point shot_row;
    point edit_image;
    expected_look tooltip;  // the "Edit Image" tooltip over the resting pointer
    point create_issue;
    screen_rect description;
    test_support::pixel_box cursor;  // where the empty description's text cursor blinks
    screen_rect progress_bar;
};

resting_looks learn_resting_looks(const capture_session& captures) {
    using namespace issue_reporter;
    resting_looks looks;
    test_support::gui_fixture gui(900, 800);
    report_walkthrough::set_up_like_the_program(gui);
    gui.ui().refresh_attachments(scan_issue_files(captures.folder.path().c_str()));
    gui.frames(2);
    looks.shot_row = report_walkthrough::centre_of(gui.find(report_walkthrough::stem_of(capture_session::shot_name)));
    report_walkthrough::click_in(gui, looks.shot_row);
    looks.edit_image = report_walkthrough::centre_of(gui.find("Edit Image"));
    gui.move_mouse(report_walkthrough::at(looks.edit_image));
    gui.frame(0.6F);
    gui.frame(0.6F);
    gui.frames(2);
    looks.tooltip = report_walkthrough::look_of(gui, "the Edit Image tooltip", {gui.find("Enter Annotation Editor")});

    looks.create_issue = report_walkthrough::centre_of(gui.find("Create an issue"));
    report_walkthrough::click_in(gui, looks.create_issue);
    looks.description = gui.find("##Description");
    looks.cursor = report_walkthrough::cursor_band(looks.description, "");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::sending);
    }
    gui.frames(2);
    looks.progress_bar = gui.find("##progress bar");
    return looks;
}

// The filled share of the progress bar as the window shows it: the bar's middle row in the fill's
// green, from the left.
double shown_progress(const test_support::rgb_image& seen, const screen_rect& bar) {
    const int y = static_cast<int>(bar.centre().y);
    const int left = static_cast<int>(bar.min.x);
    const int right = static_cast<int>(bar.max.x);
    int filled = 0;
    for (int x = left; x < right; ++x) {
        const auto rgb = seen.at(x, y);
        if (std::abs(rgb[0] - 90) < 16 && std::abs(rgb[1] - 181) < 16 && std::abs(rgb[2] - 34) < 16) {
            ++filled;
        }
    }
    return static_cast<double>(filled) / static_cast<double>(right - left);
}

// The real program over a capture session, at rest on the image editor with the pointer on the top
// bar.
struct resting_window {
    explicit resting_window(const service_settings& service = {})
        : w(report_walkthrough::learn(captures)), looks(learn_resting_looks(captures)),
          program(captures.folder.path().string(), {}, {}, service), window(program.window()) {}

    bool started() {
        if (window.empty()) {
            ADD_FAILURE() << "no window: " << program.child->err();
            return false;
        }
        test_support::move_pointer(window, 10, 10);
        return capture_list_look::window_shows(window, w.editor_shown);
    }

    void click(point at) const { test_support::click_at(window, at.x, at.y); }

    capture_session captures;
    const report_walkthrough::walkthrough w;
    const resting_looks looks;
    running_program program;
    const std::string window;
    test_support::temp_folder shots;
};

TEST(idle_window, costs_next_to_nothing_and_still_lists_a_new_capture_and_answers_a_click) {
    resting_window session;
    ASSERT_TRUE(session.started());
    const auto first_scan = issue_reporter::scan_issue_files(session.captures.folder.path().c_str());
    ASSERT_TRUE(first_scan.has_value());

    EXPECT_LT(processor_share::of_a_core(session.program.child->pid(), std::chrono::seconds(3)), idle_bound);

    // A capture lands in the folder of the resting window.
    const fs::path late = session.captures.folder.write("late-20250107T101700Z.png",
                                                        capture_session::plain_png(64, 48, {200, 40, 40}));
    EXPECT_TRUE(capture_list_look::window_shows(
        session.window, capture_list_look::listed_rows({*first_scan, {late}}, {"late-20250107T101700Z"})));

    // A click, with nothing else going on.
    EXPECT_LT(processor_share::of_a_core(session.program.child->pid(), std::chrono::seconds(2)), idle_bound);
    session.click(session.w.form.create_issue);
    EXPECT_TRUE(capture_list_look::window_shows(session.window, session.w.form.form_shown));
    EXPECT_LT(processor_share::of_a_core(session.program.child->pid(), std::chrono::seconds(2)), idle_bound)
        << "at rest again on the form";
}

TEST(idle_window, a_resting_pointer_gets_its_tooltip_and_a_focused_field_keeps_blinking) {
    resting_window session;
    ASSERT_TRUE(session.started());
    session.click(session.looks.shot_row);
    ASSERT_TRUE(capture_list_look::window_shows(session.window, session.w.shot_selected));

    // The pointer comes to rest on "Edit Image"; the tooltip comes a second later, on its own.
    test_support::move_pointer(session.window, session.looks.edit_image.x, session.looks.edit_image.y);
    EXPECT_TRUE(capture_list_look::window_shows(session.window, session.looks.tooltip));

    session.click(session.looks.create_issue);
    ASSERT_TRUE(capture_list_look::window_shows(session.window, session.w.form.form_shown));
    // The cursor where the empty field's text would start: it goes and comes back, untouched.
    const test_support::pixel_box& cursor = session.looks.cursor;
    const auto cursor_shown = [&] {
        const test_support::rgb_image seen =
            test_support::capture_window(session.window, session.shots.path() / "window.ppm");
        for (int y = cursor.top + 2; y < cursor.bottom - 2; ++y) {
            for (int x = cursor.left; x < cursor.right; ++x) {
                const auto rgb = seen.at(x, y);
                if (rgb[0] > 100 && rgb[1] > 100 && rgb[2] > 100) {
                    return true;
                }
            }
        }
        return false;
    };
    session.click(report_walkthrough::centre_of(session.looks.description));
    // The GUI reads where the pointer is when a frame starts: moved away before a frame saw the
    // press, the click would land where the pointer went. So it leaves once the field has the cursor.
    ASSERT_TRUE(test_support::wait_until(cursor_shown)) << "the field never took the click";
    test_support::move_pointer(session.window, 10, 10);
    std::vector<bool> states;
    test_support::wait_until(
        [&] {
            const bool shown = cursor_shown();
            if (states.empty() || states.back() != shown) {
                states.push_back(shown);
            }
            return states.size() >= 3;
        },
        std::chrono::seconds(10));
    EXPECT_GE(states.size(), 3U) << "the cursor changed " << (states.empty() ? 0 : states.size() - 1)
                                 << " times without input";
}

TEST(idle_window, a_send_is_drawn_as_the_worker_goes_while_the_window_is_untouched) {
    feedback_service service({"--hold", "create:1", "--hold", "upload:1"});
    resting_window session({service.base_url(), service.token});
    ASSERT_TRUE(session.started());
    const report_walkthrough::walkthrough& w = session.w;
    session.click(w.form.create_issue);
    ASSERT_TRUE(capture_list_look::window_shows(session.window, w.form.form_shown));
    session.click(w.form.title);
    test_support::type_text(session.window, report_walkthrough::title_text);
    ASSERT_TRUE(capture_list_look::window_shows(session.window, w.form.title_typed));
    session.click(w.form.description);
    test_support::type_text(session.window, report_walkthrough::description_text);
    ASSERT_TRUE(capture_list_look::window_shows(session.window, w.form.description_typed));
    session.click(w.send);

    // The create request waits for its answer: the sending page, its bar empty.
    ASSERT_TRUE(service.wait_for_requests(2));
    const fs::path picture = session.shots.path() / "window.ppm";
    const screen_rect& bar = session.looks.progress_bar;
    EXPECT_TRUE(test_support::wait_until(
        [&] { return shown_progress(test_support::capture_window(session.window, picture), bar) == 0.0; }));
    EXPECT_LT(processor_share::of_a_core(session.program.child->pid(), std::chrono::seconds(2)), idle_bound)
        << "waiting for the service costs nothing either";

    // From here on only the worker changes the window. The first of three uploads is held once its
    // body is sent: past half of the bar (the create request's share), within the first third of
    // the other half.
    service.release("create", 1);
    ASSERT_TRUE(service.wait_for_requests(3));
    double shown = 0.0;
    EXPECT_TRUE(test_support::wait_until([&] {
        shown = shown_progress(test_support::capture_window(session.window, picture), bar);
        return shown > 0.52 && shown < 0.5 + 0.5 / 3.0 + 0.02;
    })) << "the bar shows " << shown;

    service.release("upload", 1);
    EXPECT_TRUE(capture_list_look::window_shows(session.window, w.issue_created, std::chrono::seconds(20)));
}

}  // namespace
