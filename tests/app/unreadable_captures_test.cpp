// Named pipes that carry capture names in the capture folder, as a tester (or a tool) might leave
// them: the real program under the test display must keep drawing, show them as not loadable and
// stop a send that includes them with a hint naming them, keeping what the tester wrote. What the
// window must show at each step comes from the same pages drawn in this process over the same folder.

#include "tests/app/report_walkthrough.h"
#include "tests/app/running_program.h"
#include "tests/submission/feedback_service.h"
#include "tests/support/stuck_open_guard.h"

#include <chrono>
#include <optional>

namespace {

namespace fs = std::filesystem;
using report_walkthrough::centre_of;
using report_walkthrough::click_in;
using report_walkthrough::description_text;
using report_walkthrough::expected_look;
using report_walkthrough::look_of;
using report_walkthrough::point;
using report_walkthrough::set_up_like_the_program;
using report_walkthrough::stem_of;
using report_walkthrough::title_text;
using report_walkthrough::type_into;
using report_walkthrough::typed_field;
using report_walkthrough::window_shows;
using test_support::screen_rect;

// The two pipe names. The screenshot's stem is later looked up as a row label, and both names are
// matched against attachment file names to find the one the first send refuses.
constexpr const char* shot_pipe = "late-20250107T101700Z.png";
constexpr const char* log_pipe = "trace-20250107T101700Z.log";

// The program prints these lines to standard error before any hint line. Every stderr check below
// compares the whole text exactly, so these lines must stay unchanged.
const std::string notification_failures = "Error, your system is not supported!\n"
                                          "Error, your system is not compatible!\n"
                                          "Could not launch your toast notification!";

// Points and looks recorded by learn, then replayed in the same order against the real window.
// Each expected_look is what the window must show after the click recorded just before it.
struct steps {
    expected_look editor_shown;  // the first frame selected a pipe: its preview is not available
    report_walkthrough::form_steps form;
    point send;
    std::string first_refused;  // the pipe first in the list, which the first send names
    expected_look first_refused_shown;
    // The centre of the "X" button on the screenshot pipe's row. It keeps its default value if no
    // such button is found in that row.
    point drop_shot;
    expected_look shot_dropped;
    expected_look log_refused;
    expected_look issue_created;
};

// The steps taken in a window of this process. Its sends stop before any request: the send worker
// finds that it cannot have the bodies of the pipes.
steps learn(const fs::path& folder) {
    using namespace issue_reporter;
    steps s;
    // The fixture has the same 900 by 800 size the program's window opens at, so the recorded
    // points and areas carry over to it unchanged.
    test_support::gui_fixture gui(900, 800);
    set_up_like_the_program(gui);
    // The sends made here are expected to stop at the pipes before any request, so this address
    // only fills the option.
    gui.options().base_url = "http://127.0.0.1:9";
    gui.options().issue_dir = folder.string();
    // The folder is scanned before the first frame so the attachment list already holds both
    // pipes. Two frames then let the layout settle before any widget is looked up.
    gui.ui().refresh_attachments(scan_issue_files(folder.c_str()));
    gui.frames(2);

    // Wraps look_of and adds an optional list of pixel boxes to leave out of the comparison.
    const auto look = [&](const char* step, const std::vector<screen_rect>& areas,
                          std::vector<test_support::pixel_box> skip = {}) {
        return look_of(gui, step, areas, std::move(skip));
    };
    const auto click = [&](point p) { click_in(gui, p); };
    // Every look of the form starts from the title and description fields. `with` appends one more
    // area to a copy of the list.
    const auto form = [&] { return std::vector<screen_rect>{gui.find("##Title"), gui.find("##Description")}; };
    const auto with = [](std::vector<screen_rect> areas, const screen_rect& more) {
        areas.push_back(more);
        return areas;
    };

    s.editor_shown = look("the editor without a preview",
                          {gui.find("Preview is not available at this stage"), gui.find("Create an issue")});
    s.form.create_issue = centre_of(gui.find("Create an issue"));
    click(s.form.create_issue);
    s.form.form_shown = look("the create-issue form", with(form(), gui.find("Send")));

    const typed_field title = type_into(gui, "##Title", title_text, "the title typed");
    s.form.title = title.clicked;
    s.form.title_typed = title.typed;
    const typed_field description = type_into(gui, "##Description", description_text, "the description typed");
    s.form.description = description.clicked;
    s.form.description_typed = description.typed;

    s.send = centre_of(gui.find("Send"));
    const auto no_cursor = std::vector<test_support::pixel_box>{description.cursor};
    // Clicks Send, then polls under state_mutex until the page is still create_issue and sending
    // is back to 0. That means the worker has refused the send. Two more frames then draw the hint
    // it left.
    const auto send_and_wait = [&] {
        click(s.send);
        test_support::wait_until([&] {
            std::lock_guard<std::mutex> lock(state_mutex);
            return gui.ui().page == static_cast<std::uint32_t>(issue_page::create_issue) && sending == 0;
        });
        gui.frames(2);
    };
    {
        // The first send names whichever pipe comes first in the attachment list. So the first
        // matching file name is kept, and the emptiness check ignores any later match. The lock
        // guards the shared list.
        std::lock_guard<std::mutex> lock(state_mutex);
        for (const attachment_item& item : attachments) {
            const std::string name = item.path.filename().string();
            if (s.first_refused.empty() && (name == shot_pipe || name == log_pipe)) {
                s.first_refused = name;
            }
        }
    }
    send_and_wait();
    // `no_cursor` leaves the description's text cursor box out of this look and of the later ones.
    s.first_refused_shown = look("the first pipe named in the hint", with(form(), gui.find("##hint")), no_cursor);

    // An "X" widget whose centre lies vertically inside the screenshot's row is taken as that
    // row's remove button. If several match, the last one found wins.
    const screen_rect shot_row = gui.find(stem_of(shot_pipe));
    for (const widget_place& place : noted_widget_places()) {
        const screen_rect button{place.min, place.max};
        if (place.label == "X" && button.centre().y >= shot_row.min.y && button.centre().y <= shot_row.max.y) {
            s.drop_shot = centre_of(button);
        }
    }
    // Both rows are found before the drop, so the look afterwards compares the screen where the
    // two rows stood.
    const screen_rect log_row = gui.find(stem_of(log_pipe));
    click(s.drop_shot);
    s.shot_dropped = look("the screenshot pipe dropped", {shot_row, log_row}, no_cursor);

    // Only the log pipe remains, so this second send names it in the hint.
    send_and_wait();
    s.log_refused = look("the log pipe named in the hint", with(form(), gui.find("##hint")), no_cursor);

    {
        // No upload runs in this process, so the created page is reached by setting the page, the
        // hint and the error flag directly, under the same lock the worker state uses.
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::issue_created);
        status_hint = "Upload finished";
        hint_is_error = false;
    }
    gui.frames(2);
    const screen_rect last_line = gui.find("You can press close to exit");
    // The look spans the full width, from the top of the window down to the bottom of the last
    // line of the created page.
    s.issue_created = look("Issue created!", {screen_rect{ImVec2(0.0F, 0.0F), ImVec2(900.0F, last_line.max.y)}});
    return s;
}

TEST(unreadable_captures, pipes_with_capture_names_never_freeze_the_window_and_a_send_names_them) {
    test_support::temp_folder captures;
    const fs::path shot = captures.path() / shot_pipe;
    const fs::path log = captures.path() / log_pipe;
    // The steps are learned inside the guards' scope and used after it, so they are held in an
    // optional.
    std::optional<steps> learned;
    {
        // Only while this process draws its own pages: should they wait on a pipe, they are let go.
        test_support::stuck_open_guard shot_guard(shot);
        test_support::stuck_open_guard log_guard(log);
        ASSERT_TRUE(shot_guard.made() && log_guard.made());
        learned = learn(captures.path());
        // A release means this process's own drawing waited on a pipe. The test fails then, rather
        // than comparing against pages that blocked.
        ASSERT_FALSE(shot_guard.had_to_release() || log_guard.had_to_release());
    }
    const steps& s = *learned;

    feedback_service service;
    // The program gets the capture folder and the test service's address and token, so any request
    // it makes reaches `service`.
    running_program program(captures.path().string(), {}, {}, {service.base_url(), service.token});
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    // Waits up to 15 seconds for the window to match a learned look.
    const auto shows = [&](const expected_look& look) {
        return window_shows(window, look, "unreadable_captures", std::chrono::seconds(15));
    };
    const auto click = [&](point p) { test_support::click_at(window, p.x, p.y); };

    // The pointer is parked at 10,10 before any look, as it was not over any widget in the learned
    // frames.
    test_support::move_pointer(window, 10, 10);
    ASSERT_TRUE(shows(s.editor_shown));
    click(s.form.create_issue);
    ASSERT_TRUE(shows(s.form.form_shown));
    click(s.form.title);
    test_support::type_text(window, title_text);
    ASSERT_TRUE(shows(s.form.title_typed));
    click(s.form.description);
    test_support::type_text(window, description_text);
    ASSERT_TRUE(shows(s.form.description_typed));

    // This hint line depends on the list order recorded in learn, not on a fixed pipe.
    const std::string first_line = "Cannot prepare " + s.first_refused + " for sending.\n";
    click(s.send);
    ASSERT_TRUE(shows(s.first_refused_shown));
    // Only the first refusal has been written so far, after the start-up lines.
    EXPECT_EQ(program.child->err(), notification_failures + first_line);
    click(s.drop_shot);
    ASSERT_TRUE(shows(s.shot_dropped));
    click(s.send);
    const std::string both_lines = notification_failures + first_line + "Cannot prepare " + log_pipe + " for sending.\n";
    // Polls because the second refusal line may reach standard error some time after the click.
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == both_lines; })) << program.child->err();
    ASSERT_TRUE(shows(s.log_refused));
    EXPECT_TRUE(service.requests().empty()) << "nothing is asked of the service for a send that cannot go";

    // The pipe becomes a log file; the same form now goes out.
    fs::remove(log);
    const std::string log_bytes = "[game] level loaded\n";
    captures.write(log_pipe, log_bytes);
    click(s.send);
    ASSERT_TRUE(shows(s.issue_created));
    // Of the three requests, the second must list the log as its only file and carry the title.
    // The third is checked to upload exactly the log's bytes.
    ASSERT_TRUE(service.wait_for_requests(3));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_NE(requests[1].body.find(std::string(R"("files":[{"filepath":")") + log_pipe + "\"}]"), std::string::npos)
        << requests[1].body;
    EXPECT_NE(requests[1].body.find(title_text), std::string::npos);
    EXPECT_EQ(service.uploaded_bytes(requests[2]), log_bytes);

    // Pressing and releasing Escape closes the program, which must then exit with code 0.
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
}

}  // namespace
