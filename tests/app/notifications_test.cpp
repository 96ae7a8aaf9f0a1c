#include "tests/app/running_program.h"
#include "tests/support/hung_bus.h"
#include "tests/support/notification_session.h"
#include "tests/support/silent_notification_server.h"
#include "tests/support/window_frame.h"
#include "tests/support/window_shot.h"

#include <algorithm>
#include <chrono>
#include <optional>

// The capture notification of the real program, at a real notification server, and at buses and
// servers that never answer, which must not hold the window.

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// However the bus behaves, the window draws and answers Escape within this time.
constexpr auto window_bound = 3s;
// Start-up alone takes over a second here, and under the load of a full test run it can take more
// than the bound. The program is then measured against the same program without any session bus,
// started at the same moment: it may be this much behind it, less than a bus call's limit.
constexpr auto lag_allowed = 1s;

long long as_ms(steady_clock::duration time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// The program on the bus under test, with a reference start beside it.
struct started_beside_a_reference {
    explicit started_beside_a_reference(const test_support::environment_changes& bus)
        : program(captures.path().string(), bus), reference(reference_captures.path().string()) {}

    // Waits until both windows show a drawn frame, then ends the reference. The program's window, or
    // empty when it came too late (its picture is then left in the working folder).
    std::string drawn_window() {
        std::string window;
        std::string reference_window;
        std::optional<steady_clock::duration> drawn_after;
        std::optional<steady_clock::duration> reference_drawn_after;
        const auto look = [&](running_program& one, std::string& id, std::optional<steady_clock::duration>& after) {
            if (id.empty()) {
                id = test_support::find_window("Lumivane Issue Reporter", one.child->pid()).value_or("");
            }
            if (!after && test_support::shows_drawn_frame(id)) {
                after = steady_clock::now() - started;
            }
        };
        test_support::wait_until([&] {
            look(program, window, drawn_after);
            look(reference, reference_window, reference_drawn_after);
            return drawn_after && reference_drawn_after;
        });
        reference.child->kill_now();
        if (!reference_drawn_after) {
            ADD_FAILURE() << "the reference start never drew: " << reference.child->err();
            return {};
        }
        const auto allowed = std::max<steady_clock::duration>(window_bound, *reference_drawn_after + lag_allowed);
        if (!drawn_after || *drawn_after > allowed) {
            if (!window.empty()) {
                test_support::write_ppm(test_support::capture_window(window, "notifications-undrawn.ppm"),
                                        "notifications-undrawn.ppm");
            }
            ADD_FAILURE() << "no drawn window within " << as_ms(allowed) << " ms (the reference drew after "
                          << as_ms(*reference_drawn_after) << " ms); see notifications-undrawn.ppm";
            return {};
        }
        return window;
    }

    test_support::temp_folder captures;
    test_support::temp_folder reference_captures;
    const steady_clock::time_point started = steady_clock::now();
    running_program program;
    running_program reference;
};

// Escape ends the program with 0 within the bound.
void escape_ends_it(running_program& program, const std::string& window) {
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(window_bound), 0) << program.child->err();
}

// A second start against the program; it is answered at once, whatever the bus does.
void second_start_is_answered(running_program& program, const test_support::environment_changes& bus) {
    test_support::environment_changes env = bus;
    env["XDG_RUNTIME_DIR"] = program.runtime.path().string();
    const auto started = steady_clock::now();
    const auto second = run_program({}, env);
    EXPECT_LT(steady_clock::now() - started, lag_allowed);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
}

TEST(capture_notification, arrives_at_start_up_and_its_dismissal_is_written_to_standard_output) {
    test_support::notification_session session;
    test_support::temp_folder captures;
    running_program program(captures.path().string(), session.environment());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 1; }));
    const std::string log = session.log();
    EXPECT_NE(log.find("string \"Lumivane Issue Reporter\""), std::string::npos) << log;
    EXPECT_NE(log.find("string \"Screenshot has been captured\""), std::string::npos) << log;
    EXPECT_EQ(program.child->err(), "");

    ASSERT_TRUE(test_support::wait_until([&] { return session.control({"count", "displayed"}).out == "1\n"; }));
    ASSERT_EQ(session.control({"close"}).exit_code, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->out() == "The user dismissed this toast\n"; }))
        << program.child->out();

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
}

TEST(capture_notification, a_click_and_a_time_out_are_written_too) {
    test_support::notification_session session(true, 3);
    test_support::temp_folder captures;
    running_program program(captures.path().string(), session.environment());
    ASSERT_FALSE(program.window().empty()) << program.child->err();
    // The start-up notification times out; the second start's one is clicked.
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->out() == "The toast has timed out\n"; }))
        << program.child->out();

    test_support::environment_changes env = session.environment();
    env["XDG_RUNTIME_DIR"] = program.runtime.path().string();
    EXPECT_EQ(run_program({}, env).exit_code, 0);
    // Shown from the notification kit's thread, after the second start has ended.
    ASSERT_TRUE(test_support::wait_until([&] { return session.control({"count", "displayed"}).out == "1\n"; }));
    ASSERT_EQ(session.control({"action"}).exit_code, 0);
    EXPECT_TRUE(test_support::wait_until([&] {
        return program.child->out() == "The toast has timed out\nThe user clicked in this toast\n";
    })) << program.child->out();
}

TEST(capture_notification, without_any_bus_the_three_failures_are_written_and_the_program_runs_on) {
    test_support::temp_folder captures;
    running_program program(captures.path().string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    // The window is up before the notification step of start-up has run.
    const std::string expected = "Error, your system is not supported!\n"
                                 "Error, your system is not compatible!\n"
                                 "Could not launch your toast notification!";
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == expected; })) << program.child->err();
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(program.child->out(), "");
}

TEST(capture_notification, a_session_bus_that_never_answers_does_not_hold_the_window) {
    test_support::hung_bus bus;
    started_beside_a_reference run({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    running_program& program = run.program;
    const std::string window = run.drawn_window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    EXPECT_GE(bus.connections(), 1);
    const std::string expected = "Error, your system is not supported!\n"
                                 "Error, your system is not compatible!\n"
                                 "Could not launch your toast notification!";
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == expected; })) << program.child->err();
    escape_ends_it(program, window);
}

TEST(capture_notification, a_stopped_notification_server_does_not_hold_the_window) {
    test_support::notification_session session;
    session.stop_server();
    started_beside_a_reference run(session.environment());
    running_program& program = run.program;
    const std::string window = run.drawn_window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    const std::string expected = "Error, your system is not compatible!\n"
                                 "Could not launch your toast notification!";
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == expected; })) << program.child->err();

    second_start_is_answered(program, session.environment());
    EXPECT_TRUE(test_support::wait_until([&] {
        return program.child->err() == expected + "Could not launch toast notification.";
    })) << program.child->err();
    // The question to the server still waits for its answer.
    escape_ends_it(program, window);
}

TEST(capture_notification, a_server_that_never_answers_notify_does_not_hold_the_window) {
    test_support::notification_session session(false);
    test_support::silent_notification_server server(session.address());
    started_beside_a_reference run(session.environment());
    running_program& program = run.program;
    const std::string window = run.drawn_window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == "Could not launch your toast notification!"; }))
        << program.child->err();
    EXPECT_EQ(server.notify_calls(), 1);

    // The first Notify still waits: the second start's notification fails at once.
    second_start_is_answered(program, session.environment());
    EXPECT_TRUE(test_support::wait_until([&] {
        return program.child->err() == "Could not launch your toast notification!Could not launch toast notification.";
    })) << program.child->err();
    EXPECT_EQ(server.notify_calls(), 1);
    escape_ends_it(program, window);
}

// The server answers at start-up, then stops or the whole bus goes away: a second start is still
// answered at once, and only its own notification fails.
TEST(capture_notification, a_server_or_bus_that_goes_quiet_later_holds_nothing_at_a_second_start) {
    struct row {
        const char* what;
        bool bus_ends;
    };
    for (const row r : {row{"the server stops", false}, row{"the bus goes away", true}}) {
        SCOPED_TRACE(r.what);
        test_support::notification_session session;
        test_support::temp_folder captures;
        running_program program(captures.path().string(), session.environment());
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.child->err();
        // Only once the server has shown, and so answered, the first notification: that answer is then
        // on its way to the program, and the first notification counts as shown.
        ASSERT_TRUE(test_support::wait_until([&] { return session.control({"count", "displayed"}).out == "1\n"; }));
        if (r.bus_ends) {
            session.end_bus();
        } else {
            session.stop_server();
        }

        second_start_is_answered(program, session.environment());
        EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == "Could not launch toast notification."; }))
            << program.child->err();
        if (!r.bus_ends) {
            EXPECT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 2; })) << "the stopped server was asked";
        }
        EXPECT_TRUE(program.child->running());
        escape_ends_it(program, window);
    }
}

}  // namespace
