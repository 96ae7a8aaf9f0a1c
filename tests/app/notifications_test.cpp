#include "tests/app/running_program.h"
#include "tests/support/notification_session.h"

// The capture notification of the real program, at a real notification server.

namespace {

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

}  // namespace
