#include "tests/app/closing_window.h"
#include "tests/app/report_walkthrough.h"
#include "tests/app/running_program.h"
#include "tests/support/notification_session.h"
#include "tests/support/private_mounts.h"
#include "tests/support/text_count.h"

#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

// A second start of the real program hands over to the first one, which runs on.

namespace {

namespace fs = std::filesystem;
using test_support::environment_changes;

const char* no_notifications =
    "Error, your system is not supported!\n"
    "Error, your system is not compatible!\n"
    "Could not launch your toast notification!";

// A second start with a command line that would not parse, in the first one's environment.
test_support::process_result second_start(const environment_changes& env) {
    return run_program({"--no-such-option", "-D"}, env);
}

// Connections of this user to the window's socket that never send anything.
std::vector<int> idle_connections(const fs::path& runtime, int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (runtime / "lumivane-issue-reporter.sock").c_str());
    std::vector<int> idle;
    for (int i = 0; i < count; ++i) {
        idle.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        EXPECT_EQ(connect(idle.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    return idle;
}

TEST(single_instance, a_second_start_only_signals_and_the_first_shows_a_second_notification) {
    test_support::notification_session session;
    test_support::temp_folder captures;
    running_program first(captures.path().string(), session.environment());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 1; }));

    environment_changes env = session.environment();
    env["XDG_RUNTIME_DIR"] = first.runtime.path().string();
    const auto second = second_start(env);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    EXPECT_EQ(second.out, "");
    // The notification is shown on the notification kit's thread, after the second start's wait.
    EXPECT_TRUE(test_support::wait_until([&] { return session.notify_calls() == 2; })) << session.log();
    EXPECT_EQ(session.occurrences("string \"Screenshot has been captured\""), 2);
    EXPECT_TRUE(test_support::wait_until([&] { return session.control({"count", "displayed"}).out == "2\n"; }))
        << "the first notification stays";

    EXPECT_TRUE(first.child->running());
    EXPECT_EQ(first.child->err(), "");
    EXPECT_EQ(test_support::find_window("Lumivane Issue Reporter", first.child->pid()), window);
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
}

TEST(single_instance, without_notifications_the_first_reports_the_one_it_could_not_show) {
    test_support::temp_folder captures;
    running_program first(captures.path().string());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    // The window is up before the notification step of start-up has run.
    EXPECT_TRUE(test_support::wait_until([&] { return first.child->err() == no_notifications; }))
        << first.child->err();

    const auto second = second_start({{"XDG_RUNTIME_DIR", first.runtime.path().string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    // Written by the notification kit's thread of the first, not before it answered.
    EXPECT_TRUE(test_support::wait_until([&] {
        return first.child->err() == std::string(no_notifications) + "Could not launch toast notification.";
    })) << first.child->err();
    EXPECT_TRUE(first.child->running());
}

TEST(single_instance, connections_that_send_nothing_do_not_keep_second_starts_out) {
    test_support::temp_folder captures;
    running_program first(captures.path().string());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return first.child->err() == no_notifications; }));

    const std::vector<int> silent = idle_connections(first.runtime.path(), 16);
    // The resting window drops them on its own, without an answer.
    EXPECT_TRUE(test_support::wait_until([&] {
        return std::all_of(silent.begin(), silent.end(), [](int descriptor) {
            char byte = 0;
            return read(descriptor, &byte, 1) == 0;
        });
    }));
    for (const int descriptor : silent) {
        close(descriptor);
    }

    const auto second = second_start({{"XDG_RUNTIME_DIR", first.runtime.path().string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    // Written by the notification kit's thread of the first, which may come after the answer.
    EXPECT_TRUE(test_support::wait_until([&] {
        return first.child->err() == std::string(no_notifications) + "Could not launch toast notification.";
    })) << "the first one rescanned and tried its notification: " << first.child->err();
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
}

// The number of times the window could not show the second start's notification: once per message
// it handled, without a session bus.
std::size_t handled_messages(const std::string& err) {
    return test_support::occurrences(err, "Could not launch toast notification.");
}

TEST(single_instance, of_starts_at_the_same_moment_one_opens_the_window_and_the_others_hand_over_to_it) {
    for (const std::size_t starts : {2U, 5U}) {
        SCOPED_TRACE(std::to_string(starts) + " starts");
        test_support::temp_folder captures;
        test_support::temp_folder runtime;
        const environment_changes env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
        std::vector<std::unique_ptr<running_program>> programs;
        for (std::size_t i = 0; i < starts; ++i) {
            programs.push_back(std::make_unique<running_program>(captures.path().string(), env));
        }
        const auto ended = [&] {
            return static_cast<std::size_t>(std::count_if(programs.begin(), programs.end(),
                                                          [](const auto& program) { return !program->child->running(); }));
        };
        // The others end once the window's first frame has answered them.
        ASSERT_TRUE(test_support::wait_until([&] { return ended() >= starts - 1; }, std::chrono::seconds(60)))
            << ended() << " of " << starts << " ended";
        ASSERT_EQ(ended(), starts - 1);
        running_program* window_owner = nullptr;
        for (const auto& program : programs) {
            if (program->child->running()) {
                window_owner = program.get();
                continue;
            }
            EXPECT_EQ(program->child->wait(), 0);
            EXPECT_EQ(program->child->err(), "Existing window found!");
            EXPECT_EQ(program->child->out(), "");
        }
        const std::string window = window_owner->window();
        ASSERT_FALSE(window.empty()) << window_owner->child->err();
        // Each hand-over made the window rescan and try its notification.
        EXPECT_TRUE(test_support::wait_until(
            [&] { return handled_messages(window_owner->child->err()) == starts - 1; }))
            << window_owner->child->err();

        test_support::key_down(window, "Escape");
        test_support::key_up(window, "Escape");
        EXPECT_EQ(window_owner->child->wait(), 0);
    }
}

// The times a scan of the capture folder went past its link to itself, named like a log.
std::size_t scans_past(const fs::path& self_link, const std::string& err) {
    return test_support::occurrences(err, "Skipped \"" + self_link.string() + "\" while scanning the capture folder");
}

TEST(single_instance, many_second_starts_at_once_are_all_answered_after_one_rescan_while_idle_connections_wait) {
    test_support::temp_folder captures;
    // Made before the window starts, which then has no change of its own to rescan for.
    fs::create_directories(captures.path() / "temp");
    fs::create_directories(captures.path() / "sent");
    const fs::path self_link = captures.path() / "self.log";
    fs::create_symlink("self.log", self_link);
    running_program first(captures.path().string());
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] {
        const std::string err = first.child->err();
        return scans_past(self_link, err) == 1 && err.find(no_notifications) != std::string::npos;
    })) << first.child->err();

    // Held open all along.
    const std::vector<int> silent = idle_connections(first.runtime.path(), 16);

    // A capture hotkey pressed many times at once: the window is held still until every start has
    // sent its message and waits for the answer.
    ASSERT_EQ(kill(first.child->pid(), SIGSTOP), 0);
    constexpr std::size_t starts = 40;
    const environment_changes env = {{"XDG_RUNTIME_DIR", first.runtime.path().string()},
                                     {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    struct second_start {
        std::unique_ptr<test_support::child_process> process;
        std::chrono::steady_clock::time_point started;
        std::optional<std::chrono::steady_clock::duration> took;
    };
    std::vector<second_start> seconds;
    for (std::size_t i = 0; i < starts; ++i) {
        const auto started = std::chrono::steady_clock::now();
        seconds.push_back({std::make_unique<test_support::child_process>(
                               std::vector<std::string>{LUMIVANE_BINARY, "-D", captures.path().string()}, env),
                           started, std::nullopt});
    }
    const bool all_waiting = test_support::wait_until(
        [&] {
            return std::all_of(seconds.begin(), seconds.end(), [](const second_start& second) {
                return second.process->err() == "Existing window found!" && closing_window::waiting_in_poll(second.process->pid());
            });
        },
        std::chrono::seconds(60));
    ASSERT_EQ(kill(first.child->pid(), SIGCONT), 0);
    ASSERT_TRUE(all_waiting);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            bool all_ended = true;
            for (second_start& second : seconds) {
                if (!second.took && !second.process->running()) {
                    second.took = std::chrono::steady_clock::now() - second.started;
                }
                all_ended = all_ended && second.took.has_value();
            }
            return all_ended;
        },
        std::chrono::seconds(90)));
    // Each one answered, or told so only once the wait had really lasted 30 seconds (on a machine so
    // busy that the starts took that long to come).
    const std::string told_so = "Existing window found!\nThe running instance did not answer within 30 seconds.\n";
    for (second_start& second : seconds) {
        EXPECT_EQ(second.process->wait(), 0);
        const std::string err = second.process->err();
        if (err != told_so) {
            EXPECT_EQ(err, "Existing window found!");
        } else {
            EXPECT_GE(*second.took, std::chrono::seconds(30)) << "told of a wait that did not happen";
        }
    }
    // Each start has its notification, and all of them, which had come before the window served
    // them, waited for one rescan.
    EXPECT_TRUE(test_support::wait_until([&] { return handled_messages(first.child->err()) == starts; }))
        << first.child->err();
    EXPECT_EQ(scans_past(self_link, first.child->err()), 2U) << first.child->err();
    for (const int descriptor : silent) {
        close(descriptor);
    }

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
}

TEST(single_instance, a_start_that_meets_a_closing_window_opens_the_window_itself) {
    // The window is held still while Escape and a second start wait for it together: let go, it
    // closes without answering, and the start whose message it had sees it go and opens the window.
    // That start is the window of the next round.
    test_support::temp_folder captures;
    test_support::temp_folder runtime;
    const environment_changes env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    auto owner = std::make_unique<running_program>(captures.path().string(), env);
    std::string window = owner->window();
    ASSERT_FALSE(window.empty()) << owner->child->err();
    if (const auto hidden = closing_window::system_calls_hidden(owner->child->pid())) {
        GTEST_SKIP() << *hidden;
    }
    std::string owner_err = no_notifications;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Its start-up is over: what it writes from now on is the handler's.
        ASSERT_TRUE(test_support::wait_until([&] { return owner->child->err() == owner_err; })) << owner->child->err();
        auto start = closing_window::start_while_held(
            *owner,
            [&] {
                test_support::key_down(window, "Escape");
                test_support::key_up(window, "Escape");
            },
            captures.path().string(), env);

        EXPECT_EQ(owner->child->wait(), 0);
        EXPECT_EQ(owner->child->err(), owner_err) << "the closing window handled no message";
        window = start->window();
        ASSERT_FALSE(window.empty()) << start->child->err();
        owner_err = closing_window::went_away + no_notifications;
        owner = std::move(start);
    }
    ASSERT_TRUE(test_support::wait_until([&] { return owner->child->err() == owner_err; })) << owner->child->err();
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(owner->child->wait(), 0);
}

TEST(single_instance, a_start_while_close_and_continue_closes_the_window_opens_the_window_itself) {
    // The press and the release of the click come in one poll once the window goes on: the GUI draws
    // the click a frame after the press, and the start's message may be read in between.
    test_support::temp_folder captures;
    test_support::temp_folder runtime;
    const environment_changes env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    const report_walkthrough::point button = [&] {
        test_support::gui_fixture gui(900, 800);
        report_walkthrough::list_for_drawing(gui, captures.path());
        return report_walkthrough::centre_of(gui.find("Close and continue"));
    }();
    running_program owner(captures.path().string(), env);
    const std::string window = owner.window();
    ASSERT_FALSE(window.empty()) << owner.child->err();
    if (const auto hidden = closing_window::system_calls_hidden(owner.child->pid())) {
        GTEST_SKIP() << *hidden;
    }
    ASSERT_TRUE(test_support::wait_until([&] { return owner.child->err() == no_notifications; }))
        << owner.child->err();

    auto start = closing_window::start_while_held(
        owner, [&] { test_support::click_at(window, button.x, button.y); }, captures.path().string(), env);
    EXPECT_EQ(owner.child->wait(), 0);
    EXPECT_EQ(owner.child->out(), "Closing...\n");
    EXPECT_EQ(owner.child->err(), no_notifications) << "the closing window handled no message";
    closing_window::expect_window_opened_by(*start, no_notifications);
}

TEST(single_instance, the_socket_of_a_killed_instance_does_not_stop_a_new_start) {
    test_support::temp_folder captures;
    test_support::temp_folder runtime;
    const environment_changes env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    const fs::path socket = runtime.path() / "lumivane-issue-reporter.sock";
    {
        running_program killed(captures.path().string(), env);
        ASSERT_FALSE(killed.window().empty()) << killed.child->err();
        ASSERT_TRUE(fs::is_socket(socket)) << "made at the claim, before the window";
        killed.child->kill_now();
    }
    ASSERT_TRUE(fs::is_socket(socket));

    running_program next(captures.path().string(), env);
    const std::string window = next.window();
    ASSERT_FALSE(window.empty()) << next.child->err();
    // The notification step comes after the socket has replaced the stale one.
    EXPECT_TRUE(test_support::wait_until([&] { return next.child->err() == no_notifications; }))
        << next.child->err();
    const auto second = second_start(env);
    EXPECT_EQ(second.err, "Existing window found!") << "the new instance is the one found now";

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(next.child->wait(), 0);
    EXPECT_FALSE(fs::exists(socket)) << "a normal end removes it";
}

TEST(single_instance, without_a_runtime_folder_starts_with_different_temporary_folders_meet) {
    // Both look in the one folder under /tmp that every start of this user shares. The test and the
    // starts it makes see a folder of their own there, so that a reporter open on this machine
    // without a runtime folder neither meets them nor is disturbed.
    if (!test_support::mounts_of_our_own()) {
        GTEST_SKIP() << "this test mounts a folder of its own over the one that starts share under /tmp, "
                        "which takes the right to mount";
    }
    namespace platform = issue_reporter::platform;
    const fs::path shared = fs::path("/tmp") / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    // The place to mount on; made as a start makes it, and taken away again when the test made it.
    struct mount_point {
        explicit mount_point(const fs::path& folder) : folder(folder), made(mkdir(folder.c_str(), 0700) == 0) {}
        ~mount_point() {
            std::error_code ignored;
            if (made) {
                fs::remove(folder, ignored);  // only when empty
            }
        }
        fs::path folder;
        bool made;
    } place(shared);
    const test_support::temp_folder own_shared;
    const test_support::bind_mount mounted(own_shared.path(), shared);
    ASSERT_TRUE(mounted.mounted()) << "cannot mount on " << shared << ": " << std::strerror(errno);
    std::string problem;
    const auto socket = platform::instance_socket_path("Lumivane Issue Reporter", nullptr, "/tmp", &problem);
    ASSERT_TRUE(socket.has_value()) << problem;
    ASSERT_EQ(socket->parent_path(), shared);

    test_support::temp_folder captures;
    fs::create_directories(captures.path() / "temp");
    fs::create_directories(captures.path() / "sent");
    const fs::path self_link = captures.path() / "self.log";
    fs::create_symlink("self.log", self_link);
    test_support::temp_folder first_temporary;
    test_support::temp_folder second_temporary;
    running_program first(captures.path().string(),
                          {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", first_temporary.path().string()}});
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    ASSERT_TRUE(test_support::wait_until([&] {
        const std::string err = first.child->err();
        return scans_past(self_link, err) == 1 && err.find(no_notifications) != std::string::npos;
    })) << first.child->err();
    EXPECT_TRUE(fs::is_socket(*socket));

    const auto second = run_program({"--no-such-option"}, {{"XDG_RUNTIME_DIR", std::nullopt},
                                                           {"TMPDIR", second_temporary.path().string()}});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!");
    // The window that answered is this test's own: it rescanned this capture folder.
    EXPECT_TRUE(test_support::wait_until([&] {
        const std::string err = first.child->err();
        return scans_past(self_link, err) == 2 && handled_messages(err) == 1;
    })) << first.child->err();

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
    EXPECT_FALSE(fs::exists(*socket)) << "a normal end removes it";
}

TEST(single_instance, a_start_that_cannot_make_the_channel_says_why_once_and_opens_its_window) {
    test_support::temp_folder captures;
    test_support::temp_folder runtime;
    // Something that is no socket stands where the socket goes.
    const fs::path socket = runtime.path() / "lumivane-issue-reporter.sock";
    fs::create_directory(socket);
    running_program first(captures.path().string(), {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->err();
    EXPECT_TRUE(test_support::wait_until([&] {
        return first.child->err() == "Other starts cannot find this window: cannot replace " + socket.string() +
                                         ": Is a directory\n" + no_notifications;
    })) << first.child->err();

    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(first.child->wait(), 0);
    EXPECT_TRUE(fs::is_directory(socket)) << "left as it was";
}

TEST(single_instance, a_second_start_gives_up_on_an_instance_that_never_answers) {
    // This test process holds the window's name and never serves it, like an instance that hangs.
    test_support::temp_folder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_EQ(issue_reporter::platform::claim_instance_window("Lumivane Issue Reporter").outcome,
              issue_reporter::platform::instance_claim_outcome::claimed);
    unsetenv("XDG_RUNTIME_DIR");

    const auto started = std::chrono::steady_clock::now();
    const auto second = run_program({"-D", "/tmp"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}},
                                    std::chrono::seconds(60));
    const auto waited = std::chrono::steady_clock::now() - started;
    issue_reporter::platform::withdraw_instance_window();
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "Existing window found!\nThe running instance did not answer within 30 seconds.\n");
    EXPECT_EQ(second.out, "");
    EXPECT_GE(waited, std::chrono::seconds(30));
    EXPECT_LT(waited, std::chrono::seconds(40));
}

}  // namespace
