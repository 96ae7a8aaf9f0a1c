#include "platform/toast_notifications.h"
#include "tests/app/running_program.h"
#include "tests/support/hung_bus.h"
#include "tests/support/notification_session.h"
#include "tests/support/silent_notification_server.h"
#include "tests/support/window_frame.h"
#include "tests/support/window_shot.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The capture notification of the real program, at a real notification server, and at buses and
// servers that never answer, which must not hold the window.

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// However the bus behaves, the window draws and answers Escape within this time.
constexpr auto window_bound = 3s;
// Start-up alone takes over a second here, and under the load of a full test run it can take more
// than the bound; so can a second start from its launch to its exit, or an exit, in the sanitizer
// build. The program is then measured against the same program without any session bus, doing the
// same at the same moment: it may be this much behind it, less than a bus call's limit. On two
// loaded cores two starts at the same moment already draw up to a second apart.
constexpr auto lag_allowed = 1500ms;
static_assert(lag_allowed < issue_reporter::platform::toast_bus_call_limit);

long long as_ms(steady_clock::duration time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// A process timed from a moment to its end.
struct timed_end {
    timed_end(test_support::child_process& process, steady_clock::time_point from)
        : child(process), since(from) {}

    test_support::child_process& child;
    steady_clock::time_point since;
    std::optional<steady_clock::duration> took;

    // Notes the time once it has ended; true when it has.
    bool ended() {
        if (!took && !child.running()) {
            took = steady_clock::now() - since;
        }
        return took.has_value();
    }
};

// Waits until the program and the reference have both ended, at most 30 s: the program must end
// within `bound`, or no later than the lag after the reference.
void ends_in_step(timed_end program, timed_end reference, const char* what, steady_clock::duration bound) {
    test_support::wait_until(
        [&] {
            const bool reference_ended = reference.ended();
            return program.ended() && reference_ended;
        },
        30s);
    if (!reference.took) {
        ADD_FAILURE() << what << ": the reference never ended";
        return;
    }
    const auto allowed = std::max(bound, *reference.took + lag_allowed);
    if (!program.took || *program.took > allowed) {
        ADD_FAILURE() << what << ": no end within " << as_ms(allowed) << " ms (the reference ended after "
                      << as_ms(*reference.took) << " ms)";
    }
}

// A second start of the program against a running one, launched when made.
struct second_start {
    second_start(const running_program& target, test_support::environment_changes env) {
        env["XDG_RUNTIME_DIR"] = target.runtime.path().string();
        child = std::make_unique<test_support::child_process>(std::vector<std::string>{LUMIVANE_BINARY},
                                                              surroundings.environment(std::move(env)));
    }

    program_surroundings surroundings;
    const steady_clock::time_point launched = steady_clock::now();
    std::unique_ptr<test_support::child_process> child;
};

// The program on the bus under test, with a reference start beside it.
struct started_beside_a_reference {
    explicit started_beside_a_reference(const test_support::environment_changes& bus)
        : program(captures.path().string(), bus), reference(reference_captures.path().string()) {}

    // Waits until both windows show a drawn frame. The program's window, or empty when it came too
    // late (its picture is then left in the working folder).
    std::string drawn_window() {
        std::string window;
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

    // A second start against the program, with the bus under test, is answered at once, whatever the
    // bus does: it ends with 0 in step with one against the reference launched at the same moment.
    void second_start_is_answered(const test_support::environment_changes& bus) {
        // Each window serves second starts from its frame loop on, and its socket is there from the
        // start: wait until both have drawn a frame, so that neither start waits for a start-up.
        const auto drawn = [](running_program& one) {
            const auto id = test_support::find_window("Lumivane Issue Reporter", one.child->pid());
            return id && test_support::shows_drawn_frame(*id);
        };
        ASSERT_TRUE(test_support::wait_until([&] { return drawn(program) && drawn(reference); }))
            << "program: " << program.child->err() << "\nreference: " << reference.child->err();
        second_start to_reference(reference, {});
        second_start to_program(program, bus);
        ends_in_step(timed_end(*to_program.child, to_program.launched),
                     timed_end(*to_reference.child, to_reference.launched), "a second start", lag_allowed);
        EXPECT_EQ(to_reference.child->wait(), 0) << "the reference's second start: " << to_reference.child->err();
        EXPECT_EQ(to_program.child->wait(), 0);
        EXPECT_EQ(to_program.child->err(), "Existing window found!");
    }

    // Escape ends the program with 0, in step with the reference given Escape at the same moment.
    void escape_ends_it(const std::string& window) {
        test_support::wait_until([&] {
            reference_window = test_support::find_window("Lumivane Issue Reporter", reference.child->pid()).value_or("");
            return !reference_window.empty();
        });
        const auto escape = [](const std::string& id) {
            test_support::key_down(id, "Escape");
            test_support::key_up(id, "Escape");
            return steady_clock::now();
        };
        const timed_end reference_end(*reference.child, escape(reference_window));
        ends_in_step(timed_end(*program.child, escape(window)), reference_end, "Escape", window_bound);
        EXPECT_EQ(program.child->wait(), 0) << program.child->err();
    }

    test_support::temp_folder captures;
    test_support::temp_folder reference_captures;
    const steady_clock::time_point started = steady_clock::now();
    running_program program;
    running_program reference;
    std::string reference_window;
};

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
    run.escape_ends_it(window);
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

    run.second_start_is_answered(session.environment());
    EXPECT_TRUE(test_support::wait_until([&] {
        return program.child->err() == expected + "Could not launch toast notification.";
    })) << program.child->err();
    // The question to the server still waits for its answer.
    run.escape_ends_it(window);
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
    run.second_start_is_answered(session.environment());
    EXPECT_TRUE(test_support::wait_until([&] {
        return program.child->err() == "Could not launch your toast notification!Could not launch toast notification.";
    })) << program.child->err();
    EXPECT_EQ(server.notify_calls(), 1);
    run.escape_ends_it(window);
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
        started_beside_a_reference run(session.environment());
        running_program& program = run.program;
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

        run.second_start_is_answered(session.environment());
        EXPECT_TRUE(test_support::wait_until([&] { return program.child->err() == "Could not launch toast notification."; }))
            << program.child->err();
        if (!r.bus_ends) {
            EXPECT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 2; })) << "the stopped server was asked";
        }
        EXPECT_TRUE(program.child->running());
        run.escape_ends_it(window);
    }
}

}  // namespace
