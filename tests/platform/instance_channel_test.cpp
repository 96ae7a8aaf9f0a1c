/*
 * Tests the single-instance channel built on a Unix stream socket. instance_socket_path chooses
 * where the socket lives, claim_instance_window makes and locks it, and find_instance_window
 * connects as a second start would. The holder answers by calling serve_instance_window from its
 * own loop, which hands each whole message to a window_procedure and writes the 8-byte result
 * back. instance_window_descriptors and instance_window_next_look let a sleeping loop wait on the
 * listener and the connections being read until the next drop time. withdraw_instance_window ends
 * every pending sender and removes the socket and lock file. Threads and child processes play the
 * second starts.
 */
#include "platform/instance_channel.h"

#include "tests/support/channel_holder.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace issue_reporter::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Matched without regard to case, as the tests that use other capitalizations show.
const std::string title = "Lumivane Issue Reporter";

// Returns permission bits only, of the path itself rather than a link's target, because lstat does
// not follow links. A missing path reads as 0.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(instance_socket_path, uses_a_private_runtime_folder_and_else_a_checked_folder_under_the_fallback) {
    test_support::temp_folder runtime;  // made 0700 by mkdtemp
    test_support::temp_folder parent;
    // The fallback folder is named per effective user id, so different users sharing the parent
    // never share it.
    const fs::path fallback = parent.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    const std::string name = "lumivane-issue-reporter.sock";

    // The name comes from the title without regard to case.
    EXPECT_EQ(instance_socket_path(title, runtime.path().c_str(), parent.path()), runtime.path() / name);
    EXPECT_EQ(instance_socket_path("LUMIVANE issue REPORTER", runtime.path().c_str(), parent.path()),
              runtime.path() / name);
    // A usable runtime folder means the fallback is never made.
    EXPECT_FALSE(fs::exists(fallback));

    fs::create_directory(runtime.path() / "open");
    fs::permissions(runtime.path() / "open", fs::perms(0755));
    fs::create_symlink(runtime.path(), runtime.path() / "link");
    // 120 characters of name push the socket path past the size of sockaddr_un's path field.
    const std::string too_long = (runtime.path() / std::string(120, 'x')).string();
    struct unusable_runtime {
        const char* why;
        const char* folder;
    };
    const std::string open = (runtime.path() / "open").string();
    const std::string link = (runtime.path() / "link").string();
    const std::string missing = (runtime.path() / "missing").string();
    // Each unusable runtime folder falls back to the same place, and the fallback is made with
    // mode 0700. Rows after the first find it already there.
    for (const auto& row : {unusable_runtime{"unset", nullptr}, unusable_runtime{"empty", ""},
                            unusable_runtime{"readable by others", open.c_str()},
                            unusable_runtime{"a symbolic link", link.c_str()},
                            unusable_runtime{"missing", missing.c_str()},
                            unusable_runtime{"socket path too long", too_long.c_str()}}) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(instance_socket_path(title, row.folder, parent.path()), fallback / name);
        EXPECT_EQ(mode_of(fallback), 0700U);
    }
}

TEST(instance_socket_path, refuses_a_fallback_folder_that_others_can_enter_or_that_is_a_link_and_says_why) {
    test_support::temp_folder parent;
    const fs::path fallback = parent.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    std::string problem;
    // A fallback that already exists and is open to everyone is refused, not tightened.
    fs::create_directory(fallback);
    fs::permissions(fallback, fs::perms(0777));
    EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path(), &problem).has_value());
    EXPECT_EQ(problem, fallback.string() + " is open to other users");
    EXPECT_EQ(mode_of(fallback), 0777U) << "a folder found there is checked, not changed";

    fs::remove(fallback);
    test_support::temp_folder elsewhere;
    // A link in the fallback's place is refused even though it points at a real folder.
    fs::create_directory_symlink(elsewhere.path(), fallback);
    EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path(), &problem).has_value());
    EXPECT_EQ(problem, fallback.string() + " is not a folder");

    fs::remove(fallback);
    // A plain file used as the parent makes creating the fallback fail, and the system's error
    // text ends the message.
    const fs::path not_a_folder = parent.write("plain");
    EXPECT_FALSE(instance_socket_path(title, nullptr, not_a_folder, &problem).has_value());
    EXPECT_EQ(problem, "cannot make " + (not_a_folder / fallback.filename()).string() + ": Not a directory");

    // A parent name of 100 characters makes the socket path too long. The message gives the full
    // path.
    const fs::path deep = parent.path() / std::string(100, 'd');
    fs::create_directory(deep);
    EXPECT_FALSE(instance_socket_path(title, nullptr, deep, &problem).has_value());
    EXPECT_EQ(problem, (deep / fallback.filename() / "lumivane-issue-reporter.sock").string() +
                           " is too long for a socket");

    // Only root can hand the folder to another user id, so the ownership check runs only as root.
    if (geteuid() == 0) {
        fs::create_directory(fallback);
        fs::permissions(fallback, fs::perms(0700));
        ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path(), &problem).has_value());
        EXPECT_EQ(problem, fallback.string() + " belongs to another user");
    }
}

TEST(instance_socket_path, without_a_runtime_folder_every_start_looks_under_tmp_whatever_its_temporary_folder) {
    // Two starts with different temporary folders must still find each other.
    test_support::temp_folder temporary;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The environment is process-wide, so it is saved here and restored before any assertion could
    // end the test early.
    const std::optional<std::string> saved_runtime = runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", temporary.path().c_str(), 1);
    const auto path = instance_socket_path(title);
    unsetenv("TMPDIR");
    if (saved_runtime) {
        setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
    }
    // Nothing is made under TMPDIR, because the fallback ignores it and always uses /tmp.
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    ASSERT_TRUE(path.has_value()) << "the folder under /tmp is usable on a test machine";
    EXPECT_EQ(*path, fs::path("/tmp") / ("lumivane-issue-reporter-" + std::to_string(geteuid())) /
                         "lumivane-issue-reporter.sock");
}

// Every test of the channel gets a runtime folder of its own.
class instance_channel : public ::testing::Test {
protected:
    // Each test gets a private runtime folder, so a claim in one test never meets another test's
    // socket.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
    void TearDown() override {
        // Withdrawing here releases the claim even when a test fails before its own withdraw.
        withdraw_instance_window();
        unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path socket_path() const { return runtime.path() / "lumivane-issue-reporter.sock"; }

    void claim() { ASSERT_EQ(claim_instance_window(title).outcome, instance_claim_outcome::claimed); }

    // A raw connection to the socket, as any process of this user could make.
    int connect_raw() const {
        // Non-blocking, so a read in the tests returns -1 at once when no answer has been written
        // yet.
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        EXPECT_EQ(connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return descriptor;
    }

    // Serves on this thread until the sender has its answer.
    instance_answer send_and_serve(instance_window& window, const window_procedure& procedure,
                                   std::chrono::milliseconds timeout = 10s) {
        // The send runs on another thread because it blocks until answered. This thread keeps
        // serving, so the procedure runs here.
        auto answer = std::async(std::launch::async, [&] { return window.send(0x469, 0, 0, timeout); });
        while (answer.wait_for(1ms) != std::future_status::ready) {
            serve_instance_window(procedure);
        }
        return answer.get();
    }

    test_support::temp_folder runtime;
};

// Answers every message with 7, whatever it carries.
const window_procedure answer_seven = [](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{7}; };

// Serves as a sleeping frame loop would: waits on the channel's descriptors until its next look,
// and serves whenever either comes, until the condition holds or the deadline passes.
bool serve_like_a_loop(const window_procedure& procedure, const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return false;
        }
        auto wake = end;
        // Wakes no later than the channel's next look, so silent connections are dropped on time.
        if (const auto look = instance_window_next_look(); look && *look < wake) {
            wake = *look;
        }
        std::vector<pollfd> watched;
        for (const int descriptor : instance_window_descriptors()) {
            watched.push_back({descriptor, POLLIN, 0});
        }
        // Short slices, so that `done` is looked at again even when the work is elsewhere.
        const auto slice = std::min(std::chrono::ceil<std::chrono::milliseconds>(wake - now), 50ms);
        ::poll(watched.data(), watched.size(), static_cast<int>(std::max(slice.count(), std::int64_t{0})));
        serve_instance_window(procedure);
    }
    return true;
}

// Second starts on threads of their own, all at once, each waiting up to 30 s for its answer.
class concurrent_second_starts {
public:
    // Each start is a thread of its own that finds the window and sends, all racing at once.
    explicit concurrent_second_starts(int count) {
        for (int i = 0; i < count; ++i) {
            senders_.emplace_back([this] {
                auto window = find_instance_window(title);
                // A start counts as answered only if it found the window and got an answer within
                // 30 s. finished counts every start whatever happened, so a serving loop can wait
                // on it.
                if (window && window->send(0x469, 0, 0, 30s).delivery == instance_delivery::answered) {
                    ++answered;
                }
                ++finished;
            });
        }
    }
    // Joining in the destructor keeps the threads from outliving the counters they write, even if
    // a test stops early.
    ~concurrent_second_starts() { join(); }
    concurrent_second_starts(const concurrent_second_starts&) = delete;
    concurrent_second_starts& operator=(const concurrent_second_starts&) = delete;

    void join() {
        for (std::thread& sender : senders_) {
            if (sender.joinable()) {
                sender.join();
            }
        }
    }

    // Atomic because the sender threads write these while the serving thread reads them.
    std::atomic<int> answered = 0;
    std::atomic<int> finished = 0;

private:
    std::vector<std::thread> senders_;
};

TEST_F(instance_channel, a_message_reaches_the_procedure_on_the_serving_thread_before_the_sender_returns) {
    EXPECT_FALSE(find_instance_window(title).has_value()) << "nobody claimed yet";
    claim();
    EXPECT_TRUE(fs::is_socket(socket_path()));

    // Found even under another capitalization of the title.
    auto window = find_instance_window("LUMIVANE ISSUE REPORTER");
    ASSERT_TRUE(window.has_value());
    std::uint32_t message = 0;
    std::atomic<bool> handled = false;
    std::thread::id handled_on;
    const auto answer = send_and_serve(*window, [&](std::uint32_t m, std::uint64_t wparam, std::int64_t lparam) {
        message = m;
        EXPECT_EQ(wparam, 0U);
        EXPECT_EQ(lparam, 0);
        handled_on = std::this_thread::get_id();
        handled = true;
        return std::int64_t{42};
    });
    EXPECT_EQ(answer.delivery, instance_delivery::answered);
    EXPECT_EQ(answer.result, 42);
    EXPECT_TRUE(handled);
    EXPECT_EQ(message, 0x469U);
    // The procedure ran on the serving thread, not on the sender's thread.
    EXPECT_EQ(handled_on, std::this_thread::get_id());
}

TEST_F(instance_channel, a_sender_gives_up_on_an_instance_that_does_not_serve_only_when_the_time_is_up) {
    claim();
    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value()) << "a claimed window is found before its first frame";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(window->send(0x469, 0, 0, 300ms).delivery, instance_delivery::no_answer_in_time);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The sender did not give up before the full 300 ms, nor long after it.
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(instance_channel, a_sender_learns_at_once_that_the_instance_went_away_without_answering) {
    // Taken and still being read, or still in the backlog: withdrawing ends both.
    claim();
    auto taken = find_instance_window(title);
    ASSERT_TRUE(taken.has_value());
    // One serve takes the first connection into the set being read, while the second stays in the
    // backlog.
    serve_instance_window(answer_seven);
    ASSERT_EQ(instance_window_descriptors().size(), 2U) << "the listener and the connection taken";
    auto waiting = find_instance_window(title);
    ASSERT_TRUE(waiting.has_value());

    const auto started = std::chrono::steady_clock::now();
    auto taken_answer = std::async(std::launch::async, [&] { return taken->send(0x469, 0, 0, 60s); });
    auto waiting_answer = std::async(std::launch::async, [&] { return waiting->send(0x469, 0, 0, 60s); });
    // The taken one's message has reached the window: its sender waits for the answer.
    pollfd arrived{instance_window_descriptors().back(), POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 20000), 1);
    withdraw_instance_window();
    EXPECT_EQ(taken_answer.get().delivery, instance_delivery::went_away);
    EXPECT_EQ(waiting_answer.get().delivery, instance_delivery::went_away);
    // The finish came well inside the 60 s timeouts, so withdrawing, not the timeout, ended both
    // sends.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(instance_channel, a_message_written_in_pieces_is_handled_once_it_is_whole) {
    claim();
    const int raw = connect_raw();

    int calls = 0;
    const window_procedure count = [&](std::uint32_t, std::uint64_t, std::int64_t) { return ++calls; };
    // Twenty bytes make one whole message here. Only the first two bytes are set and the rest are
    // zero.
    const unsigned char request[20] = {0x69, 0x04, 0, 0};
    // Seven bytes are not a whole message, so serving must keep them and call nothing.
    ASSERT_EQ(write(raw, request, 7), 7);
    serve_instance_window(count);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(raw, request + 7, 13), 13);
    // The remaining 13 bytes complete the message. wait_until retries because the bytes may not be
    // readable at the first serve.
    EXPECT_TRUE(test_support::wait_until([&] {
        serve_instance_window(count);
        return calls == 1;
    }));
    std::int64_t answer = 0;
    // The answer is one 8-byte value, the procedure's return: 1 for the first call.
    EXPECT_TRUE(test_support::wait_until([&] { return read(raw, &answer, sizeof(answer)) == 8; }));
    EXPECT_EQ(answer, 1);
    close(raw);

    // A caller that goes away half-way costs nothing.
    const int quitter = connect_raw();
    // Three bytes and then a close: the partial message is discarded and never handled.
    ASSERT_EQ(write(quitter, request, 3), 3);
    close(quitter);
    serve_instance_window(count);
    serve_instance_window(count);
    EXPECT_EQ(calls, 1);
}

TEST_F(instance_channel, every_message_of_a_call_has_come_before_the_first_is_handled_and_one_that_comes_meanwhile_waits) {
    claim();
    const unsigned char request[20] = {0x69, 0x04, 0, 0};
    // Taken in this order; the last sends its message while the first is being handled.
    std::vector<int> senders;
    for (int i = 0; i < 4; ++i) {
        senders.push_back(connect_raw());
    }
    for (int i = 0; i < 3; ++i) {
        // Three whole messages are in before serving starts, and the fourth connection is still
        // silent.
        ASSERT_EQ(write(senders[i], request, sizeof request), 20);
    }
    int calls = 0;
    const window_procedure write_the_last = [&](std::uint32_t, std::uint64_t, std::int64_t) {
        if (++calls == 1) {
            EXPECT_EQ(write(senders[3], request, sizeof request), 20);
        }
        return std::int64_t{calls};
    };
    // One serve handles only the messages that were whole when it began, in taking order, even
    // though the fourth is written during the first call.
    serve_instance_window(write_the_last);
    EXPECT_EQ(calls, 3) << "the three that had come, and not the one that came meanwhile";
    std::int64_t answer = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read(senders[i], &answer, sizeof(answer)), 8);
        EXPECT_EQ(answer, i + 1) << "answered in the order they were taken";
    }
    // The non-blocking read gives -1 because no answer has been written yet.
    EXPECT_EQ(read(senders[3], &answer, sizeof(answer)), -1) << "not answered yet";
    serve_instance_window(write_the_last);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(read(senders[3], &answer, sizeof(answer)), 8);
    for (const int sender : senders) {
        close(sender);
    }
}

TEST_F(instance_channel, connections_that_stay_silent_keep_no_second_start_waiting_and_are_dropped_after_their_grace) {
    claim();
    EXPECT_FALSE(instance_window_next_look().has_value());
    std::vector<int> silent;
    // Sixteen connections that never write anything.
    for (int i = 0; i < 16; ++i) {
        silent.push_back(connect_raw());
    }
    const auto connected = std::chrono::steady_clock::now();
    const auto before_taking = std::chrono::steady_clock::now();
    serve_instance_window(answer_seven);
    const auto after_taking = std::chrono::steady_clock::now();
    // All 16 are taken in one serve, beside the listener.
    EXPECT_EQ(instance_window_descriptors().size(), 17U) << "the listener and the connections being read";
    // Each is dropped two seconds after it was taken, not earlier.
    const auto drop_time = instance_window_next_look();
    ASSERT_TRUE(drop_time.has_value());
    // The drop time is bounded by the clock readings taken just before and just after the serve
    // that took the connections.
    EXPECT_GE(*drop_time, before_taking + 2s);
    EXPECT_LE(*drop_time, after_taking + 2s);

    // A second start among them is answered at once.
    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value());
    // The answering connection is served although all 16 silent ones are still held.
    const auto answer = send_and_serve(*window, answer_seven);
    EXPECT_EQ(answer.delivery, instance_delivery::answered);
    EXPECT_EQ(answer.result, 7);
    EXPECT_EQ(instance_window_descriptors().size(), 17U) << "the silent ones are still being read";

    // Served as a frame loop would, woken at the drop time: each silent connection is closed.
    const auto all_closed = [&] {
        for (const int descriptor : silent) {
            pollfd closed{descriptor, POLLIN, 0};
            if (::poll(&closed, 1, 0) != 1) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(serve_like_a_loop(answer_seven, all_closed));
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 2s) << "a slow writer has its two seconds";
    for (const int descriptor : silent) {
        char byte = 0;
        // Zero bytes means end of file with no answer written first.
        EXPECT_EQ(read(descriptor, &byte, 1), 0) << "closed without an answer";
        close(descriptor);
    }
    // Nothing is left to drop, so there is no next look, and only the listener remains.
    EXPECT_FALSE(instance_window_next_look().has_value());
    EXPECT_EQ(instance_window_descriptors().size(), 1U);
}

TEST_F(instance_channel, many_second_starts_at_once_are_each_answered_once) {
    claim();
    // More than are read at a time, beside connections that stay silent.
    std::vector<int> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(connect_raw());
    }
    // Senders start together beside the 16 silent connections. Serving stops once every sender has
    // finished, answered or not.
    constexpr int starts = 150;
    concurrent_second_starts seconds(starts);
    int calls = 0;
    EXPECT_TRUE(serve_like_a_loop([&](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{++calls}; },
                                  [&] { return seconds.finished == starts; }, 60s));
    seconds.join();
    EXPECT_EQ(seconds.answered, starts);
    // Each message was handled exactly once: as many calls as starts, and every start answered.
    EXPECT_EQ(calls, starts);
    for (const int descriptor : silent) {
        close(descriptor);
    }
}

TEST_F(instance_channel, connections_beyond_the_descriptors_the_instance_may_open_wait_and_are_answered) {
    // The instance is a child that may open only two more descriptors, and two silent connections
    // come first to take them; it ends with the number of messages it answered.
    constexpr int starts = 12;
    test_support::channel_holder window([](test_support::channel_holder&) {
        // dup(0) returns the lowest free descriptor. Closing it again leaves the set of open
        // descriptors as it was.
        const int lowest_free = dup(0);
        close(lowest_free);
        // Soft and hard limits alike allow just two descriptors above those already open, so the
        // child cannot raise the limit back.
        const rlimit few{static_cast<rlim_t>(lowest_free + 2), static_cast<rlim_t>(lowest_free + 2)};
        setrlimit(RLIMIT_NOFILE, &few);
        int calls = 0;
        serve_like_a_loop([&](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{++calls}; },
                          [&] { return calls == starts; }, 60s);
        return calls;
    });
    ASSERT_TRUE(window.claimed());
    // These two connect first and use up the child's two free descriptors, so the second starts
    // must wait in the backlog until a descriptor comes back.
    const int silent[] = {connect_raw(), connect_raw()};
    concurrent_second_starts seconds(starts);
    seconds.join();
    EXPECT_EQ(seconds.answered, starts);
    // The child's exit code is its count of calls, so each start was handled exactly once.
    EXPECT_EQ(window.exit_code(), starts);
    for (const int descriptor : silent) {
        close(descriptor);
    }
}

TEST_F(instance_channel, the_socket_of_a_killed_instance_is_no_window_and_the_next_claim_replaces_it) {
    // What a killed instance leaves behind: its lock file and its socket, with no listener.
    {
        test_support::channel_holder killed;
        ASSERT_TRUE(killed.claimed());
        killed.kill_now();
    }
    ASSERT_TRUE(fs::is_socket(socket_path()));
    ASSERT_TRUE(fs::exists(runtime.path() / "lumivane-issue-reporter.lock"));

    // A socket with no listener refuses connections, so no window is found.
    EXPECT_FALSE(find_instance_window(title).has_value());
    // Claiming replaces the stale socket with a live one.
    claim();
    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(send_and_serve(*window, answer_seven).result, 7);

    withdraw_instance_window();
    EXPECT_TRUE(fs::is_empty(runtime.path())) << "withdrawing removes the socket and the lock file";
    EXPECT_FALSE(find_instance_window(title).has_value());
}

TEST_F(instance_channel, a_live_holder_keeps_the_claim_from_every_other_start) {
    test_support::channel_holder holder;
    ASSERT_TRUE(holder.claimed());
    for (int again = 0; again < 2; ++again) {
        // Repeated claims stay held_elsewhere with empty problem text while the holder lives, and
        // they leave the holder's socket in place.
        const instance_claim claim = claim_instance_window(title);
        EXPECT_EQ(claim.outcome, instance_claim_outcome::held_elsewhere);
        EXPECT_EQ(claim.problem, "");
    }
    EXPECT_TRUE(find_instance_window(title).has_value());
    EXPECT_TRUE(fs::is_socket(socket_path())) << "the holder's socket stays";
}

TEST_F(instance_channel, a_claim_that_cannot_listen_or_lock_says_why_and_holds_nothing) {
    struct obstacle {
        fs::path in_the_way;
        std::string problem;
    };
    const fs::path lock = runtime.path() / "lumivane-issue-reporter.lock";
    // A folder in the place of the socket or the lock file blocks the claim. The message names the
    // step that failed and the system's error.
    for (const obstacle& row : {obstacle{socket_path(), "cannot replace " + socket_path().string() + ": Is a directory"},
                                obstacle{lock, "cannot open " + lock.string() + ": Is a directory"}}) {
        SCOPED_TRACE(row.in_the_way);
        fs::create_directory(row.in_the_way);
        // Claimed twice, so a failed claim is shown to leave nothing that changes the next claim's
        // outcome.
        for (int again = 0; again < 2; ++again) {
            const instance_claim claim = claim_instance_window(title);
            EXPECT_EQ(claim.outcome, instance_claim_outcome::unavailable);
            EXPECT_EQ(claim.problem, row.problem) << "not held by the claim before";
        }
        // No listener is left open after a failed claim.
        EXPECT_TRUE(instance_window_descriptors().empty());
        fs::remove(row.in_the_way);
        // With the obstacle gone, the same process can claim and withdraw normally.
        claim();
        withdraw_instance_window();
    }
}

TEST(instance_channel_fallback, without_a_runtime_folder_the_instances_meet_in_the_private_folder) {
    test_support::temp_folder parent;
    const auto socket = instance_socket_path(title, nullptr, parent.path());
    ASSERT_TRUE(socket.has_value());
    const fs::path folder = parent.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    EXPECT_EQ(socket->parent_path(), folder);
    // claim_instance_socket and find_instance_socket take the path directly instead of looking up
    // the runtime folder.
    ASSERT_EQ(claim_instance_socket(*socket).outcome, instance_claim_outcome::claimed);
    // The fallback folder is left at 0700 after the claim.
    EXPECT_EQ(mode_of(folder), 0700U);
    EXPECT_TRUE(fs::is_socket(*socket));

    auto window = find_instance_socket(*socket);
    ASSERT_TRUE(window.has_value());
    auto answer = std::async(std::launch::async, [&] { return window->send(0x469, 0, 0, 10s); });
    while (answer.wait_for(1ms) != std::future_status::ready) {
        serve_instance_window(answer_seven);
    }
    EXPECT_EQ(answer.get().result, 7);

    // A normal end takes the socket away, so the shared folder is left as it was found.
    withdraw_instance_window();
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(instance_channel, messages_from_another_user_are_turned_away) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    claim();
    // Open the way to the socket for everyone, so that only the peer check stands.
    fs::permissions(runtime.path(), fs::perms(0711));
    fs::permissions(socket_path(), fs::perms(0777));

    // The child switches to another user id and reports how far it got in its exit code: 2 or 3 if
    // setup failed, 4 if it was answered, 0 if it was turned away.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        if (connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            _exit(3);
        }
        const unsigned char request[20] = {0x69, 0x04};
        // Without a signal: the window may have closed the connection already.
        if (send(raw, request, sizeof(request), MSG_NOSIGNAL) != 20) {
            _exit(0);  // already turned away
        }
        std::int64_t answer = 0;
        _exit(read(raw, &answer, sizeof(answer)) <= 0 ? 0 : 4);
    }
    int calls = 0;
    int status = 0;
    // Serving continues until the child exits, and the procedure must never run for the child's
    // message.
    test_support::wait_until([&] {
        serve_instance_window([&](std::uint32_t, std::uint64_t, std::int64_t) { return ++calls; });
        return waitpid(child, &status, WNOHANG) == child;
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the connection is closed without an answer";
    EXPECT_EQ(calls, 0);
}

}  // namespace
