#include "platform/instance_channel.h"

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace {

using namespace issue_reporter::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string title = "Lumivane Issue Reporter";

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(instance_socket_path, uses_a_private_runtime_folder_and_else_a_checked_folder_under_the_fallback) {
    test_support::temp_folder runtime;  // made 0700 by mkdtemp
    test_support::temp_folder parent;
    const fs::path fallback = parent.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    const std::string name = "lumivane-issue-reporter.sock";

    // The name comes from the title without regard to case.
    EXPECT_EQ(instance_socket_path(title, runtime.path().c_str(), parent.path()), runtime.path() / name);
    EXPECT_EQ(instance_socket_path("LUMIVANE issue REPORTER", runtime.path().c_str(), parent.path()),
              runtime.path() / name);
    EXPECT_FALSE(fs::exists(fallback));

    fs::create_directory(runtime.path() / "open");
    fs::permissions(runtime.path() / "open", fs::perms(0755));
    fs::create_symlink(runtime.path(), runtime.path() / "link");
    const std::string too_long = (runtime.path() / std::string(120, 'x')).string();
    struct unusable_runtime {
        const char* why;
        const char* folder;
    };
    const std::string open = (runtime.path() / "open").string();
    const std::string link = (runtime.path() / "link").string();
    const std::string missing = (runtime.path() / "missing").string();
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

TEST(instance_socket_path, refuses_a_fallback_folder_that_others_can_enter_or_that_is_a_link) {
    test_support::temp_folder parent;
    const fs::path fallback = parent.path() / ("lumivane-issue-reporter-" + std::to_string(geteuid()));
    fs::create_directory(fallback);
    fs::permissions(fallback, fs::perms(0777));
    EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path()).has_value());
    EXPECT_EQ(mode_of(fallback), 0777U) << "a folder found there is checked, not changed";

    fs::remove(fallback);
    test_support::temp_folder elsewhere;
    fs::create_directory_symlink(elsewhere.path(), fallback);
    EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path()).has_value());

    if (geteuid() == 0) {
        fs::remove(fallback);
        fs::create_directory(fallback);
        fs::permissions(fallback, fs::perms(0700));
        ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(instance_socket_path(title, nullptr, parent.path()).has_value()) << "owned by someone else";
    }
}

// Every test of the channel gets a runtime folder of its own.
class instance_channel : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
    void TearDown() override {
        withdraw_instance_window();
        unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path socket_path() const { return runtime.path() / "lumivane-issue-reporter.sock"; }

    // Serves on this thread until the sender has its answer.
    std::optional<std::int64_t> send_and_serve(instance_window& window, const window_procedure& procedure,
                                               std::chrono::milliseconds timeout = 10s) {
        auto answer = std::async(std::launch::async, [&] { return window.send(0x469, 0, 0, timeout); });
        while (answer.wait_for(1ms) != std::future_status::ready) {
            serve_instance_window(procedure);
        }
        return answer.get();
    }

    test_support::temp_folder runtime;
};

TEST_F(instance_channel, a_message_reaches_the_procedure_on_the_serving_thread_before_the_sender_returns) {
    EXPECT_FALSE(find_instance_window(title).has_value()) << "nobody published yet";
    ASSERT_TRUE(publish_instance_window(title));
    EXPECT_TRUE(fs::is_socket(socket_path()));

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
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(handled);
    EXPECT_EQ(message, 0x469U);
    EXPECT_EQ(handled_on, std::this_thread::get_id());
}

TEST_F(instance_channel, a_sender_gives_up_on_an_instance_that_does_not_serve) {
    ASSERT_TRUE(publish_instance_window(title));
    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value()) << "a published window is found before its first frame";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(window->send(0x469, 0, 0, 300ms).has_value());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(instance_channel, a_message_written_in_pieces_is_handled_once_it_is_whole) {
    ASSERT_TRUE(publish_instance_window(title));
    const int raw = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    int calls = 0;
    const window_procedure count = [&](std::uint32_t, std::uint64_t, std::int64_t) { return ++calls; };
    const unsigned char request[20] = {0x69, 0x04, 0, 0};
    ASSERT_EQ(write(raw, request, 7), 7);
    serve_instance_window(count);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(raw, request + 7, 13), 13);
    EXPECT_TRUE(test_support::wait_until([&] {
        serve_instance_window(count);
        return calls == 1;
    }));
    std::int64_t answer = 0;
    EXPECT_EQ(read(raw, &answer, sizeof(answer)), 8);
    EXPECT_EQ(answer, 1);
    close(raw);

    // A caller that goes away half-way costs nothing.
    const int quitter = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(quitter, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(write(quitter, request, 3), 3);
    close(quitter);
    serve_instance_window(count);
    serve_instance_window(count);
    EXPECT_EQ(calls, 1);
}

TEST_F(instance_channel, connections_that_stay_silent_are_dropped_and_make_room_for_a_second_start) {
    ASSERT_TRUE(publish_instance_window(title));
    EXPECT_FALSE(instance_window_drop_time().has_value());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    // As many as the window keeps while their messages arrive: a full queue turns others away.
    std::vector<int> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ASSERT_EQ(connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    const auto connected = std::chrono::steady_clock::now();
    const window_procedure answer = [](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{7}; };
    serve_instance_window(answer);
    EXPECT_EQ(instance_window_descriptors().size(), 17U) << "the listener and the connections being read";
    const auto drop_time = instance_window_drop_time();
    ASSERT_TRUE(drop_time.has_value());
    EXPECT_GE(*drop_time - connected, 1900ms);
    EXPECT_LE(*drop_time - connected, 2500ms);

    // Served as a frame loop would, woken at the drop time: each silent connection is closed.
    const auto all_closed = [&] {
        serve_instance_window(answer);
        for (const int descriptor : silent) {
            pollfd closed{descriptor, POLLIN, 0};
            if (::poll(&closed, 1, 0) != 1) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(test_support::wait_until(all_closed, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 1900ms) << "a slow writer has its two seconds";
    for (const int descriptor : silent) {
        char byte = 0;
        EXPECT_EQ(read(descriptor, &byte, 1), 0) << "closed without an answer";
        close(descriptor);
    }
    EXPECT_FALSE(instance_window_drop_time().has_value());
    EXPECT_EQ(instance_window_descriptors().size(), 1U);

    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(send_and_serve(*window, answer), 7);
}

TEST_F(instance_channel, a_socket_nobody_serves_is_no_window_and_is_replaced) {
    // What a killed instance leaves behind: the socket file, with no listener.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(stale);
    ASSERT_TRUE(fs::exists(socket_path()));

    EXPECT_FALSE(find_instance_window(title).has_value());
    ASSERT_TRUE(publish_instance_window(title));
    auto window = find_instance_window(title);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(send_and_serve(*window, [](std::uint32_t, std::uint64_t, std::int64_t) { return std::int64_t{0}; }), 0);

    withdraw_instance_window();
    EXPECT_FALSE(fs::exists(socket_path())) << "withdrawing removes the socket";
}

TEST_F(instance_channel, a_live_instance_is_not_replaced_by_a_second_publisher) {
    // Two starts race for the name: the later one must not take it from the one that holds it.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    if (child == 0) {
        const char published = publish_instance_window(title) ? 'y' : 'n';
        (void)!write(ready[1], &published, 1);
        char done = 0;
        (void)!read(finish[0], &done, 1);
        _exit(0);
    }
    char published = 0;
    ASSERT_EQ(read(ready[0], &published, 1), 1);
    ASSERT_EQ(published, 'y');
    EXPECT_FALSE(publish_instance_window(title));
    EXPECT_TRUE(find_instance_window(title).has_value());
    EXPECT_TRUE(fs::exists(socket_path()));
    (void)!write(finish[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (const int descriptor : {ready[0], ready[1], finish[0], finish[1]}) {
        close(descriptor);
    }
}

TEST_F(instance_channel, messages_from_another_user_are_turned_away) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    ASSERT_TRUE(publish_instance_window(title));
    // Open the way to the socket for everyone, so that only the peer check stands.
    fs::permissions(runtime.path(), fs::perms(0711));
    fs::permissions(socket_path(), fs::perms(0777));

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
        if (write(raw, request, sizeof(request)) != 20) {
            _exit(0);  // already turned away
        }
        std::int64_t answer = 0;
        _exit(read(raw, &answer, sizeof(answer)) <= 0 ? 0 : 4);
    }
    int calls = 0;
    int status = 0;
    test_support::wait_until([&] {
        serve_instance_window([&](std::uint32_t, std::uint64_t, std::int64_t) { return ++calls; });
        return waitpid(child, &status, WNOHANG) == child;
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the connection is closed without an answer";
    EXPECT_EQ(calls, 0);
}

}  // namespace
