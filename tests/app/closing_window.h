#pragma once

// A second start that meets the window as it closes. The window's process is held still (SIGSTOP)
// while the tester's close (a key, a click) and the start's message wait for it together; let go,
// it must close without answering, and the start then sees it go and opens the window itself.

#include "tests/app/running_program.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace closing_window {

// What a start that met a closing window writes before its own start-up goes on.
inline const std::string went_away = "Existing window found!\nThe running instance went away without answering.\n";

// Why this test cannot see which system call a process of its own sleeps in (the system may keep
// /proc/<pid>/syscall to tracers); nothing when it can.
inline std::optional<std::string> system_calls_hidden(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<char, 128> text{};
    const bool readable = descriptor >= 0 && read(descriptor, text.data(), text.size()) >= 0;
    const int error = errno;
    if (descriptor >= 0) {
        close(descriptor);
    }
    if (readable) {
        return std::nullopt;
    }
    return "this test sees a second start wait for its answer in " + path + ", which cannot be read here: " +
           std::strerror(error);
}

// How many descriptors the process's main thread polls while it sleeps in poll; nothing when it
// does not sleep there.
inline std::optional<unsigned long> descriptors_polled(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptors;
    unsigned long count = 0;
    if (call >> number >> descriptors >> std::hex >> count && (number == SYS_poll || number == SYS_ppoll)) {
        return count;
    }
    return std::nullopt;
}

// Whether the process sleeps in poll: where a second start that has written its message waits for
// the answer.
inline bool waiting_in_poll(pid_t pid) { return descriptors_polled(pid).has_value(); }

// Whether the window sleeps in the windowing library's wait for events, over the X connection and
// the library's own wake-ups (an answer awaited from the X server is a poll of one): held there, it
// takes whatever came meanwhile before it draws and serves again.
inline bool waiting_for_window_events(pid_t pid) { return descriptors_polled(pid).value_or(0) >= 2; }

// Whether the process is stopped (by SIGSTOP), as /proc tells it.
inline bool held_still(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'T';
}

// Holds the window's process still, lets `close` act on its window and a second start (in `env`,
// over `capture_folder`) send its message, then lets the process go on. Returns the start.
inline std::unique_ptr<running_program> start_while_held(running_program& owner, const std::function<void()>& close,
                                                         const std::string& capture_folder,
                                                         const test_support::environment_changes& env) {
    // A resting window wakes for nothing but what comes from outside.
    EXPECT_TRUE(test_support::wait_until([&] { return waiting_for_window_events(owner.child->pid()); }))
        << "the window never rested";
    EXPECT_EQ(kill(owner.child->pid(), SIGSTOP), 0);
    // The stop takes a moment: a close that came before it would be carried out at once.
    EXPECT_TRUE(test_support::wait_until([&] { return held_still(owner.child->pid()); }, std::chrono::seconds(5)));
    close();
    auto start = std::make_unique<running_program>(capture_folder, env);
    EXPECT_TRUE(test_support::wait_until([&] {
        return start->child->err() == "Existing window found!" && waiting_in_poll(start->child->pid());
    })) << "the start never waited for its answer: " << start->child->err();
    EXPECT_EQ(kill(owner.child->pid(), SIGCONT), 0);
    return start;
}

// A start whose window closed without answering: it opens the window itself, writing after its
// hand-over attempt what its own start-up writes, and its window closes on Escape.
inline void expect_window_opened_by(running_program& start, const std::string& start_up_err) {
    const std::string window = start.window();
    ASSERT_FALSE(window.empty()) << start.child->err();
    EXPECT_TRUE(test_support::wait_until([&] { return start.child->err() == went_away + start_up_err; }))
        << start.child->err();
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    EXPECT_EQ(start.child->wait(), 0);
}

}  // namespace closing_window
