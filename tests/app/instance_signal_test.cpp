/*
 * Tests of the single-instance channel. A process claims the channel under a runtime folder set
 * through XDG_RUNTIME_DIR. A second start finds it and sends a message, and the main thread
 * answers by serving the channel. The fixture claims in SetUp, then clears the hook and withdraws
 * in TearDown, so each fixture test starts with no callback registered. The tests cover five
 * things: only the signal reaches the hook; the callback rescans the folder and keeps the page;
 * queued starts share one rescan; the channel goes away when the frame loop ends; and a start
 * whose window never answers claims the channel itself.
 */
#include "app/instance_signal.h"

#include "app/application.h"
#include "platform/instance_channel.h"
#include "platform/toast_notifications.h"
#include "state/shared_state.h"

#include "tests/support/channel_holder.h"
#include "tests/support/shared_state_reset.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_count.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

namespace {

using namespace issue_reporter;
using namespace std::chrono_literals;

// The channel of this process, published under a runtime folder of the test's own.
class instance_hook : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime folder is set before the claim so the socket lands in this test's own
        // folder, where connect_raw looks for it; any outcome other than claimed stops the test
        // here.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ASSERT_EQ(platform::claim_instance_window("Lumivane Issue Reporter").outcome,
                  platform::instance_claim_outcome::claimed);
    }
    void TearDown() override {
        // The hook is cleared before withdrawing, so a callback registered by a test, with a
        // pointer to one of its locals, does not outlive the test.
        instance_message_hook(nullptr, nullptr);
        platform::withdraw_instance_window();
        unsetenv("XDG_RUNTIME_DIR");
    }

    // What a second start gets back for the message, with this thread serving as the main loop.
    std::optional<std::int64_t> send(std::uint32_t message) {
        auto window = platform::find_instance_window("Lumivane Issue Reporter");
        if (!window) {
            return std::nullopt;
        }
        // The sender runs on another thread because its answer needs serve_instance_channel on
        // this one; the loop serves every millisecond until the send returns, which it does within
        // its 10 s limit.
        auto answer = std::async(std::launch::async, [&] { return window->send(message, 0, 0, 10s); });
        while (answer.wait_for(1ms) != std::future_status::ready) {
            serve_instance_channel();
        }
        const platform::instance_answer got = answer.get();
        // Any delivery other than answered gives nullopt, so the callers' comparison with 0 fails
        // instead of reading a result that never came.
        if (got.delivery != platform::instance_delivery::answered) {
            return std::nullopt;
        }
        return got.result;
    }

    // A raw connection to the channel, as any process of this user could make.
    int connect_raw() const {
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (runtime.path() / "lumivane-issue-reporter.sock").c_str());
        // The connection is checked here but the descriptor is returned either way; the caller
        // writes to it and closes it.
        EXPECT_EQ(connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return descriptor;
    }

    test_support::temp_folder runtime;
};

// Globals because the hook takes a plain function pointer with one user pointer; the test resets
// calls itself before the first send.
int calls = 0;
void* seen_user = nullptr;
void count_call(void* user) {
    ++calls;
    seen_user = user;
}

TEST_F(instance_hook, only_the_signal_reaches_the_registered_callback_with_its_user_pointer) {
    calls = 0;
    // With no hook the message is still answered, with 0.
    EXPECT_EQ(send(0x469), 0) << "nothing registered: default processing only";
    EXPECT_EQ(calls, 0);

    int user = 0;
    instance_message_hook(count_call, &user);
    EXPECT_EQ(send(0x469), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen_user, &user);
    // Another message number is answered with 0 as well but leaves the count at 1.
    EXPECT_EQ(send(0x46A), 0);
    EXPECT_EQ(calls, 1);

    int other = 0;
    instance_message_hook(count_call, &other);
    EXPECT_EQ(send(0x469), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen_user, &other) << "a later registration replaces the earlier one";
}

TEST(on_instance_message, rescans_the_capture_folder_keeps_the_page_and_reports_a_notification_it_cannot_show) {
    test_support::temp_folder captures;
    captures.write("a.png", "png");
    captures.write("temp/b.webm", "webm");
    captures.write("notes.txt", "not a capture");
    // The list starts as the program's does, whatever ran before in this process.
    test_support::reset_shared_state();
    // Options are replaced after construction so the callback scans the temp folder; the page is
    // set so the test can check it is kept.
    application app(0, nullptr);
    app.options = std::make_unique<app_options>();
    app.options->issue_dir = captures.path().string();
    app.ui->page = static_cast<std::uint32_t>(issue_page::create_issue);

    // No notification kit was set up in this process. The text comes from the kit's thread, before
    // the work posted after the notification.
    testing::internal::CaptureStderr();
    instance_message_callback(&app);
    std::promise<void> kit_done;
    // The posted task runs on the kit's thread after the notification attempt, so once it has run
    // the error text is already on stderr.
    platform::toast_kit::instance().post([&kit_done] { kit_done.set_value(); });
    EXPECT_EQ(kit_done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not launch toast notification.");

    std::vector<std::filesystem::path> listed;
    {
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            listed.push_back(item.path);
        }
    }
    // Sorted because the scan order is not fixed. Only the png and the webm under temp/ are
    // expected: notes.txt is left out and the subfolder is searched.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::filesystem::path>{captures.path() / "a.png", captures.path() / "temp" / "b.webm"}));
    EXPECT_EQ(app.ui->page, static_cast<std::uint32_t>(issue_page::create_issue));
}

TEST_F(instance_hook, second_starts_served_together_share_one_rescan_and_each_has_its_notification) {
    // A link to itself named like a log: each scan of the folder writes one line about it.
    test_support::temp_folder captures;
    // The link names itself, so it never resolves, and each scan reports it once on stderr.
    std::filesystem::create_symlink("self.log", captures.path() / "self.log");
    test_support::reset_shared_state();
    application app(0, nullptr);
    app.options = std::make_unique<app_options>();
    app.options->issue_dir = captures.path().string();
    instance_message_hook(instance_message_callback, &app);

    // Rounds of starts whose messages have all come when the window serves its channel.
    for (const int starts : {5, 1, 3}) {
        SCOPED_TRACE(std::to_string(starts) + " starts");
        std::vector<int> senders;
        for (int i = 0; i < starts; ++i) {
            senders.push_back(connect_raw());
            const unsigned char request[20] = {0x69, 0x04, 0, 0};
            // Every request is written before serving, so all of a round's messages are waiting
            // when serve_instance_channel runs once.
            ASSERT_EQ(write(senders.back(), request, sizeof request), 20);
        }
        testing::internal::CaptureStderr();
        serve_instance_channel();
        std::promise<void> kit_done;
        platform::toast_kit::instance().post([&kit_done] { kit_done.set_value(); });
        EXPECT_EQ(kit_done.get_future().wait_for(10s), std::future_status::ready);
        const std::string err = testing::internal::GetCapturedStderr();

        for (const int sender : senders) {
            std::int64_t answer = -1;
            // Each start gets its own 8-byte answer of 0, even though the rescan was shared.
            EXPECT_EQ(read(sender, &answer, sizeof(answer)), 8);
            EXPECT_EQ(answer, 0);
            close(sender);
        }
        // One self.log line shows a single scan for the round, while the failed notification
        // appears once for each start.
        EXPECT_EQ(test_support::occurrences(err, "self.log"), 1U) << err;
        EXPECT_EQ(test_support::occurrences(err, "Could not launch toast notification."), static_cast<std::size_t>(starts)) << err;
    }
}

// The callback only asks GLFW to close the window; the frame loop then ends on its own.
void close_window(void* window) { glfwSetWindowShouldClose(static_cast<GLFWwindow*>(window), GLFW_TRUE); }

TEST(application_run, withdraws_the_channel_as_soon_as_the_frame_loop_ends) {
    test_support::temp_folder runtime;
    test_support::temp_folder captures;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::filesystem::path socket = runtime.path() / "lumivane-issue-reporter.sock";
    {
        application app(0, nullptr);
        // With no instance running, signal_existing_instance returns false and this process claims
        // the channel, so the socket exists before any window is made.
        EXPECT_FALSE(app.signal_existing_instance()) << "nothing runs: this one claims the channel";
        ASSERT_TRUE(std::filesystem::is_socket(socket));
        app.options = std::make_unique<app_options>();
        app.options->issue_dir = captures.path().string();
        app.init_window(900, 800);
        app.init_watcher();
        app.init_imgui();

        // A second start whose message closes the window: the resting loop wakes for it, serves it
        // and ends.
        instance_message_hook(close_window, app.window);
        // The send runs on another thread because run blocks this one; if no window is found it
        // reports went_away, which fails the check below.
        auto answer = std::async(std::launch::async, [] {
            auto window = platform::find_instance_window("Lumivane Issue Reporter");
            return window ? window->send(0x469, 0, 0, 10s).delivery : platform::instance_delivery::went_away;
        });
        app.run();
        EXPECT_EQ(answer.get(), platform::instance_delivery::answered);
        // Checked before shutdown: an empty runtime folder right after run returns shows the
        // socket and lock were removed when the loop ended.
        EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "socket and lock gone before the program tears down";
        EXPECT_FALSE(platform::find_instance_window("Lumivane Issue Reporter").has_value());
        app.shutdown();
    }
    // Cleared after the application is gone, since the hook was left holding its window pointer.
    instance_message_hook(nullptr, nullptr);
    unsetenv("XDG_RUNTIME_DIR");
}

// A window that holds the channel in a process of its own and takes the second start's message, but
// never answers it: it ends, or its window closes and it withdraws the channel and runs on.
test_support::channel_holder::holding unanswering_window(bool ends) {
    // This runs in the holder's own process; poll waits up to 30 s on the first descriptor for the
    // second start's connection, which is never answered.
    return [ends](test_support::channel_holder& self) {
        // The second start's connection has come.
        pollfd listener{platform::instance_window_descriptors().at(0), POLLIN, 0};
        ::poll(&listener, 1, 30000);
        // When the process runs on, it withdraws the channel and waits to be told to finish;
        // otherwise returning 0 ends it.
        if (!ends) {
            platform::withdraw_instance_window();
            self.wait_until_told_to_finish();
        }
        return 0;
    };
}

TEST(signal_existing_instance, a_start_whose_window_goes_away_without_answering_opens_the_window_itself) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the window's process ends" : "the window closes, its process runs on");
        test_support::temp_folder runtime;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        {
            test_support::channel_holder window(unanswering_window(ends));
            ASSERT_TRUE(window.claimed());
            application app(0, nullptr);
            testing::internal::CaptureStderr();
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(app.signal_existing_instance());
            // The start must give up as soon as the window goes away, well before the holder's 30
            // s poll would run out.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "not told a wait that did not happen";
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "Existing window found!\nThe running instance went away without answering.\n");
            // After the failed signal this start has claimed the channel, so it holds descriptors
            // of its own.
            EXPECT_FALSE(platform::instance_window_descriptors().empty()) << "this start holds the channel now";
        }
        // Withdrawn here so the next round, with a new runtime folder, starts with nothing
        // claimed.
        platform::withdraw_instance_window();
        unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
