// A capture reported end to end, as a tester does it: the real program under the test display with a
// capture folder and the stand-in feedback service, driven with the mouse and the keyboard. Where to
// click and what the window must show after each step come from the same pages drawn in this
// process (gui_fixture) over the same folder; nothing is clicked before the window shows what the
// previous step should have led to.

#include "tests/app/closing_window.h"
#include "tests/app/report_walkthrough.h"
#include "tests/app/running_program.h"
#include "tests/submission/feedback_service.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using report_walkthrough::capture_session;
using report_walkthrough::expected_look;
using report_walkthrough::point;
using report_walkthrough::tester;
using report_walkthrough::walkthrough;

// What start-up writes on standard error when no session bus is reachable.
const std::string notification_failures = "Error, your system is not supported!\n"
                                          "Error, your system is not compatible!\n"
                                          "Could not launch your toast notification!";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Escape pressed and released while the program is stopped: its next poll of events takes both, so no
// frame sees the key held.
void escape_within_one_poll(const std::string& window, pid_t pid) {
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct resume_at_end {
        pid_t pid;
        ~resume_at_end() { ::kill(pid, SIGCONT); }
    } resume{pid};
    ASSERT_TRUE(test_support::wait_until([&] { return closing_window::held_still(pid); }, std::chrono::seconds(5)));
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
}

const std::map<std::string, std::string> content_types = {
    {".png", "image/png"}, {".log", "text/plain"}, {".webm", "video/webm"}};

// The real program over a capture session, pointed at a stand-in service of its own, with the
// tester's hands on its window and the steps learned for that session.
struct reporting_session {
    explicit reporting_session(std::vector<std::string> service_switches = {})
        : w(report_walkthrough::learn(captures)), service(std::move(service_switches)),
          program(captures.folder.path().string(), {{"HOME", home.path().string()}}, {},
                  {service.base_url(), service.token}),
          window(program.window()), hands(window, shots.path(), "report_end_to_end") {}

    // The window is up and shows the image editor, with the pointer on the top bar, where it makes
    // nothing look hovered.
    bool started() {
        if (service.port == 0 || window.empty()) {
            ADD_FAILURE() << "no service or no window: " << program.child->err();
            return false;
        }
        test_support::move_pointer(window, 10, 10);
        return hands.sees(w.editor_shown);
    }

    // From the image editor to the form, with the title and the description typed in.
    bool form_written() {
        return hands.writes_form(w.form);
    }

    capture_session captures;
    const walkthrough w;
    feedback_service service;
    test_support::temp_folder home;
    running_program program;
    const std::string window;
    test_support::temp_folder shots;  // outside the capture folder, which the program lists
    const tester hands;
};

TEST(report_end_to_end, a_tester_annotates_a_screenshot_drops_a_file_and_sends_a_bug) {
    reporting_session session;
    const walkthrough& w = session.w;
    ASSERT_EQ(w.included.size(), 3U) << "the screenshot, the log and the recording go with the issue";
    ASSERT_TRUE(session.started());
    feedback_service& service = session.service;
    running_program& program = session.program;
    const capture_session& captures = session.captures;
    const tester& hands = session.hands;
    const std::string& window = session.window;

    // The image editor: select the screenshot, turn the editor on and draw an arrow on it.
    hands.click(w.shot_row);
    ASSERT_TRUE(hands.sees(w.shot_selected));
    hands.click(w.edit_image);
    ASSERT_TRUE(hands.sees(w.editor_on));
    ASSERT_TRUE(hands.drags_arrow(w));

    // The form: title, description, "Bug", one file dropped, Send.
    ASSERT_TRUE(session.form_written());
    hands.click(w.type_combo);
    ASSERT_TRUE(hands.sees(w.combo_open));
    // Escape dismisses the list alone: the program goes on with the form as it was.
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    ASSERT_TRUE(hands.sees(w.combo_dismissed));
    ASSERT_TRUE(program.child->running());
    hands.click(w.type_combo);
    ASSERT_TRUE(hands.sees(w.combo_open));
    hands.click(w.bug);
    ASSERT_TRUE(hands.sees(w.bug_chosen));
    hands.click(w.drop);
    ASSERT_TRUE(hands.sees(w.file_dropped));
    hands.click(w.send);
    ASSERT_TRUE(hands.sees(w.issue_created, std::chrono::seconds(30)));

    // What the service received: the build lookup, the create request, one upload per file.
    ASSERT_TRUE(service.wait_for_requests(2 + w.included.size()));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2 + w.included.size());

    const auto& lookup = requests[0];
    EXPECT_EQ(lookup.method, "GET");
    EXPECT_EQ(lookup.path, "/profiling/public/namespaces/ns/builds/b1");
    EXPECT_EQ(lookup.header("accept"), "application/json");
    EXPECT_EQ(lookup.header("Authorization"), "Bearer " + service.token);
    EXPECT_EQ(lookup.body_length, 0U);

    const auto& create = requests[1];
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.path, "/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks");
    EXPECT_EQ(create.header("accept"), "application/json");
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    EXPECT_EQ(create.header("Authorization"), "Bearer " + service.token);
    std::string files;
    for (const fs::path& file : w.included) {
        files += (files.empty() ? "" : ",") + std::string(R"({"filepath":")") + file.filename().string() + "\"}";
    }
    EXPECT_EQ(create.body, R"({"description":"Falls through the floor at the \"old bridge\".","engine_id":0,)"
                           R"("files":[)" + files +
                               R"(],"platform_id":7,"title":"Arrow at the crack","type":"bug"})");

    // The create answer, as the console shows it (upload addresses without their signatures).
    const std::string out_after_send = program.child->out();
    const auto answer_at = out_after_send.find("Response: ");
    ASSERT_NE(answer_at, std::string::npos) << out_after_send;
    const auto answer_end = out_after_send.find('\n', answer_at);
    const std::string answer_text = out_after_send.substr(answer_at + 10, answer_end - answer_at - 10);
    const auto answer = nlohmann::json::parse(answer_text);
    const std::string issue_id = answer.at("id");
    ASSERT_FALSE(issue_id.empty());
    ASSERT_EQ(answer.at("files").size(), w.included.size());
    for (std::size_t i = 0; i < w.included.size(); ++i) {
        EXPECT_EQ(answer["files"][i].at("filepath"), w.included[i].filename().string());
        EXPECT_EQ(answer["files"][i].at("upload_url"),
                  service.base_url() + "/uploads/" + issue_id + "/" + std::to_string(i));
    }

    for (std::size_t i = 0; i < w.included.size(); ++i) {
        SCOPED_TRACE(w.included[i]);
        const auto& upload = requests[2 + i];
        const std::string address = "/uploads/" + issue_id + "/" + std::to_string(i);
        EXPECT_EQ(upload.method, "PUT");
        EXPECT_EQ(upload.path.substr(0, address.size() + 1), address + "?");
        EXPECT_EQ(upload.header("Content-Type"), content_types.at(w.included[i].extension().string()));
        EXPECT_EQ(upload.header("accept"), "*/*");
        EXPECT_EQ(upload.header("Authorization"), std::nullopt) << "uploads carry no token";
        const std::string bytes = service.uploaded_bytes(upload);
        EXPECT_EQ(upload.header("Content-Length"), std::to_string(bytes.size()));
        EXPECT_EQ(upload.body_length, bytes.size());
        if (w.included[i].extension() == ".png") {
            report_walkthrough::expect_annotated_screenshot(bytes, w.arrow, capture_session::shot_width,
                                                            capture_session::shot_height, capture_session::shot_colour);
        } else {
            EXPECT_EQ(bytes, captures.bytes_of(w.included[i])) << "sent byte for byte";
        }
    }

    // On disk: the sent captures moved into "sent" unchanged, the log and the dropped file in place.
    const fs::path folder = captures.folder.path();
    const fs::path sent = folder / "sent";
    EXPECT_TRUE(test_support::wait_until([&] {
        return fs::exists(sent / capture_session::shot_name) && fs::exists(sent / capture_session::clip_name);
    }));
    EXPECT_EQ(feedback_service::read_file(sent / capture_session::shot_name), captures.shot_bytes)
        << "the annotations went out in the upload, not into the file";
    EXPECT_EQ(feedback_service::read_file(sent / capture_session::clip_name), captures.clip_bytes);
    EXPECT_FALSE(fs::exists(folder / capture_session::shot_name));
    EXPECT_FALSE(fs::exists(folder / capture_session::clip_name));
    EXPECT_EQ(feedback_service::read_file(folder / capture_session::log_name), captures.log_bytes);
    EXPECT_TRUE(fs::exists(folder / capture_session::dropped_name));
    EXPECT_EQ(std::distance(fs::directory_iterator(sent), fs::directory_iterator()), 2);

    // The console, in order. The HTTP client's lines while it reads an upload body are checked for
    // their place and for the bytes they count, not one by one.
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
    const std::vector<std::string> lines = lines_of(program.child->out());
    std::vector<std::string> expected = {"Sending...", "Step 1 request complete:Response: " + answer_text, ""};
    const std::regex reading(R"(Reading data\. Read request:([0-9]+)\. Read: ([0-9]+))");
    std::vector<std::string> seen;
    std::size_t upload = 0;
    std::uint64_t read_bytes = 0;
    for (const std::string& line : lines) {
        std::smatch numbers;
        if (std::regex_match(line, numbers, reading)) {
            // Only while a body is being sent: after "uploading file: ..." and its blank line.
            EXPECT_TRUE(seen.size() >= 2 && seen.back().empty() &&
                        seen[seen.size() - 2].starts_with("uploading file: "))
                << line;
            read_bytes += std::stoull(numbers[2]);
            continue;
        }
        if (line == "uploading file done") {
            EXPECT_EQ(read_bytes, requests.at(2 + upload).body_length) << "upload " << upload;
            read_bytes = 0;
            ++upload;
        }
        seen.push_back(line);
    }
    for (std::size_t i = 0; i < w.included.size(); ++i) {
        expected.push_back("uploading file: " + service.base_url() + "/uploads/" + issue_id + "/" +
                           std::to_string(i) + "...");
        expected.push_back("");
        expected.push_back("uploading file done");
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(program.child->err(), notification_failures);
}

// The threads of a process: a send's worker is one of them while it runs.
std::size_t threads_of(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(tasks, error), fs::directory_iterator()));
}

// The number of files the create request announced.
std::size_t announced_files(const feedback_service& service) {
    return nlohmann::json::parse(service.requests().at(1).body).at("files").size();
}

// A send is never cut short. Escape on the sending page closes nothing, and the window goes on
// answering second starts; a close asked for by the window manager waits for the send and says so,
// and the window answers no start meanwhile: once the send has ended it closes, and the start that
// waited opens the window itself.
TEST(report_end_to_end, a_send_runs_to_its_end_before_the_window_closes) {
    reporting_session session({"--hold", "create:1"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.form_written());
    const std::string& window = session.window;
    running_program& program = session.program;
    feedback_service& service = session.service;
    const test_support::environment_changes env = {{"XDG_RUNTIME_DIR", program.runtime.path().string()}};
    session.hands.click(session.w.send);
    ASSERT_TRUE(service.wait_for_requests(2));  // the create request waits for its answer

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    // Answered in a frame that came after the key.
    const test_support::process_result answered = run_program({"--no-such-option"}, env);
    EXPECT_EQ(answered.err, "Existing window found!");
    EXPECT_TRUE(program.child->running());
    EXPECT_EQ(program.child->out(), "Sending...\n");

    test_support::ask_to_close(window);
    const std::string waits = "Sending...\nThe window closes when the send has ended.\n";
    ASSERT_TRUE(test_support::wait_until([&] { return program.child->out() == waits; })) << program.child->out();
    running_program start(session.captures.folder.path().string(), env);
    ASSERT_TRUE(test_support::wait_until([&] { return start.child->err() == "Existing window found!"; }))
        << start.child->err();
    EXPECT_TRUE(program.child->running());

    service.release("create", 1);
    EXPECT_EQ(program.child->wait(), 0) << program.child->err();
    const std::string out = program.child->out();
    EXPECT_EQ(out.rfind(waits + "Step 1 request complete:Response: ", 0), 0U) << out;
    const std::size_t files = announced_files(service);
    EXPECT_EQ(service.requests().size(), 2 + files) << "every file was uploaded";
    EXPECT_TRUE(out.ends_with("uploading file done\n")) << out;
    EXPECT_TRUE(fs::exists(session.captures.folder.path() / "sent" / capture_session::shot_name));
    EXPECT_EQ(program.child->err(), notification_failures + "Could not launch toast notification.")
        << "the window handled the start that came before the close, and no other";
    closing_window::expect_window_opened_by(start, notification_failures);
}

// A send that fails ends too: the window asked to close during it closes once the form is back.
TEST(report_end_to_end, a_close_asked_for_during_a_failing_send_comes_when_the_send_has_ended) {
    reporting_session session({"--hold", "create:1", "--fail", "create:1"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.form_written());
    running_program& program = session.program;
    session.hands.click(session.w.send);
    ASSERT_TRUE(session.service.wait_for_requests(2));

    test_support::ask_to_close(session.window);
    const std::string waits = "Sending...\nThe window closes when the send has ended.\n";
    ASSERT_TRUE(test_support::wait_until([&] { return program.child->out() == waits; })) << program.child->out();
    session.service.release("create", 1);
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(program.child->out(), waits + "Step 1 request complete:Response: "
                                            R"({"errorCode": 500, "errorMessage": "create failed on request"})"
                                            "\n\n");
    EXPECT_EQ(program.child->err(),
              notification_failures + "The issue was not created: the feedback service answered with status 500.\n");
    EXPECT_EQ(session.service.requests().size(), 2U) << "nothing was uploaded";
}

// "Close" held while a second start's message waits: the window closes on the click without
// answering, and the start opens the window itself.
TEST(report_end_to_end, a_start_while_close_ends_the_program_opens_the_window_itself) {
    reporting_session session;
    ASSERT_TRUE(session.started());
    running_program& program = session.program;
    if (const auto hidden = closing_window::system_calls_hidden(program.child->pid())) {
        GTEST_SKIP() << *hidden;
    }
    ASSERT_TRUE(test_support::wait_until([&] { return program.child->err() == notification_failures; }));
    ASSERT_TRUE(session.form_written());
    const std::size_t threads_before_send = threads_of(program.child->pid());
    session.hands.click(session.w.send);
    ASSERT_TRUE(session.hands.sees(session.w.issue_created, std::chrono::seconds(30)));
    // The files move after the page has turned; then the send is over.
    ASSERT_TRUE(test_support::wait_until([&] { return threads_of(program.child->pid()) <= threads_before_send; }));

    const std::string& window = session.window;
    const report_walkthrough::point close = session.w.close;
    auto start = closing_window::start_while_held(
        program, [&] { test_support::click_at(window, close.x, close.y); },
        session.captures.folder.path().string(), {{"XDG_RUNTIME_DIR", program.runtime.path().string()}});
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_TRUE(program.child->out().ends_with("uploading file done\nClosing...\n")) << program.child->out();
    EXPECT_EQ(program.child->err(), notification_failures) << "the closing window handled no message";
    closing_window::expect_window_opened_by(*start, notification_failures);
}

// Escape on the editor's text pop-up closes the pop-up alone, whether its press and its release each
// come before a frame of their own or both in one poll of events, and the window goes on; with no
// pop-up open, Escape closes the window.
TEST(report_end_to_end, escape_closes_the_text_popup_alone_also_when_pressed_and_released_in_one_poll) {
    const capture_session captures;
    const report_walkthrough::text_popup_steps t = report_walkthrough::learn_text_popup(captures);
    running_program program(captures.folder.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    const test_support::temp_folder shots;
    const tester hands(window, shots.path(), "escape_on_the_text_popup");
    test_support::move_pointer(window, 10, 10);
    ASSERT_TRUE(hands.sees(t.editor.editor_shown));
    hands.click(t.editor.shot_row);
    ASSERT_TRUE(hands.sees(t.editor.shot_selected));
    hands.click(t.editor.edit_image);
    ASSERT_TRUE(hands.sees(t.editor.editor_on));

    for (const bool in_one_poll : {false, true}) {
        SCOPED_TRACE(in_one_poll ? "in one poll" : "each before a frame of its own");
        hands.click(t.text_tool_button);
        ASSERT_TRUE(hands.sees(t.text_tool_chosen));
        hands.click(t.on_picture);
        ASSERT_TRUE(hands.sees(t.popup_open));
        test_support::type_text(window, t.word);
        ASSERT_TRUE(hands.sees(t.word_typed));
        if (in_one_poll) {
            escape_within_one_poll(window, program.child->pid());
            ASSERT_TRUE(hands.sees(t.popup_closed));
        } else {
            test_support::key_down(window, "Escape");
            ASSERT_TRUE(hands.sees(t.popup_closed));
            test_support::key_up(window, "Escape");
        }
    }
    // The releases left the window open: it still answers.
    hands.click(t.text_tool_button);
    ASSERT_TRUE(hands.sees(t.text_tool_chosen));

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(program.child->out(), "");
    EXPECT_EQ(program.child->err(), notification_failures);
}

}  // namespace
