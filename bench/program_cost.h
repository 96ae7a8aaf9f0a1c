#pragma once

// What a running reporter costs, for the benchmarks that start the real program: its processor
// time and peak resident size from /proc, the X server's processor time, and the frames it shows,
// counted by swap_counter.cpp loaded into it. The program runs with surroundings of its own (runtime
// and home folders, no session bus), like the tests start it.

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace program_cost {

namespace fs = std::filesystem;

// Seconds of processor time the process's threads have used so far, from the scheduler's own
// count: the user and system times of /proc/PID/stat are sampled at the clock tick, which a thread
// that wakes briefly a few dozen times a second meets or misses by chance. Threads that ended are
// not counted; the programs measured here keep theirs.
inline double cpu_seconds(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double nanoseconds = 0.0;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0.0;
        if (schedstat >> running) {
            nanoseconds += running;
        }
    }
    return nanoseconds / 1e9;
}

// How often the process's thread of that name was switched to so far (its wakes); 0 when no thread
// bears the name.
inline long thread_switches(pid_t pid, const std::string& name) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        long switches = 0;
        for (std::string field; std::getline(status, field);) {
            if (field.starts_with("voluntary_ctxt_switches:") || field.starts_with("nonvoluntary_ctxt_switches:")) {
                switches += std::stol(field.substr(field.find(':') + 1));
            }
        }
        return switches;
    }
    return 0;
}

// The largest resident size the process had, in MiB; 0 when it cannot be read.
inline double peak_resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// The X server of DISPLAY, from its lock file; 0 when it cannot be told.
inline pid_t x_server_pid() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') {
        return 0;
    }
    const std::string number = std::string(display + 1).substr(0, std::string(display + 1).find('.'));
    std::ifstream lock("/tmp/.X" + number + "-lock");
    long pid = 0;
    lock >> pid;
    return static_cast<pid_t>(pid);
}

// A counter of shown frames shared with the program through a file.
class frame_counter {
public:
    explicit frame_counter(const fs::path& file) : path_(file) {
        const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0 || ftruncate(descriptor, sizeof(std::uint64_t)) != 0) {
            std::perror("frame counter");
            std::exit(1);
        }
        void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        close(descriptor);
        count_ = static_cast<std::atomic<std::uint64_t>*>(mapped);
    }
    ~frame_counter() { munmap(count_, sizeof(std::uint64_t)); }
    frame_counter(const frame_counter&) = delete;
    frame_counter& operator=(const frame_counter&) = delete;
    std::uint64_t frames() const { return count_->load(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::atomic<std::uint64_t>* count_ = nullptr;
};

// The program over a capture folder, its frames counted, up to its window; the process ends the
// program at once when the window never came.
class counted_program {
public:
    counted_program(const std::string& binary, const fs::path& folder, test_support::environment_changes env = {})
        : counter_(surroundings_.path() / "frames") {
        fs::create_directories(surroundings_.path() / "runtime");
        fs::permissions(surroundings_.path() / "runtime", fs::perms::owner_all);
        fs::create_directories(surroundings_.path() / "home");
        env.try_emplace("LD_PRELOAD", SWAP_COUNTER_LIBRARY);
        env.try_emplace("LUMIVANE_BENCH_SWAP_COUNTER", counter_.path().string());
        env.try_emplace("XDG_RUNTIME_DIR", (surroundings_.path() / "runtime").string());
        env.try_emplace("HOME", (surroundings_.path() / "home").string());
        env.try_emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        process_ = std::make_unique<test_support::child_process>(
            std::vector<std::string>{binary, "-D", folder.string(), "-N", "ns", "-A", "key", "-V", "v1", "-B", "b1",
                                     "-S", "s1", "-U", "http://127.0.0.1:9"},
            env);
        test_support::wait_until(
            [&] {
                window_ = test_support::find_window("Lumivane Issue Reporter", process_->pid()).value_or("");
                return !window_.empty() || !process_->running();
            },
            std::chrono::seconds(60));
        if (window_.empty()) {
            std::fprintf(stderr, "the program showed no window: %s\n", process_->err().c_str());
            std::exit(1);
        }
    }

    // Closes the window with Escape, as a tester does.
    ~counted_program() {
        test_support::key_down(window_, "Escape");
        test_support::key_up(window_, "Escape");
        if (!process_->wait(std::chrono::seconds(10))) {
            process_->kill_now();
        }
    }

    counted_program(const counted_program&) = delete;
    counted_program& operator=(const counted_program&) = delete;

    pid_t pid() const { return process_->pid(); }
    const std::string& window() const { return window_; }
    std::uint64_t frames() const { return counter_.frames(); }

private:
    test_support::temp_folder surroundings_;
    frame_counter counter_;
    std::unique_ptr<test_support::child_process> process_;
    std::string window_;
};

// What the program cost while something ran: processor time of the program and of the X server in
// shares of one core, frames shown per second, the program's peak resident size so far, and the
// wakes per second of the thread that follows the capture folder.
struct span_cost {
    double program_share = 0.0;
    double server_share = 0.0;
    double frames_per_second = 0.0;
    double peak_mib = 0.0;
    double rescan_wakes_per_second = 0.0;
};

template <typename Action>
span_cost cost_while(const counted_program& program, Action&& action) {
    using clock_type = std::chrono::steady_clock;
    const pid_t server = x_server_pid();
    const double program_before = cpu_seconds(program.pid());
    const double server_before = server != 0 ? cpu_seconds(server) : 0.0;
    const std::uint64_t frames_before = program.frames();
    const long wakes_before = thread_switches(program.pid(), "capture rescans");
    const auto start = clock_type::now();
    action();
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    span_cost cost;
    cost.program_share = (cpu_seconds(program.pid()) - program_before) / seconds;
    cost.server_share = server != 0 ? (cpu_seconds(server) - server_before) / seconds : 0.0;
    cost.frames_per_second = static_cast<double>(program.frames() - frames_before) / seconds;
    cost.peak_mib = peak_resident_mib(program.pid());
    cost.rescan_wakes_per_second =
        static_cast<double>(thread_switches(program.pid(), "capture rescans") - wakes_before) / seconds;
    return cost;
}

}  // namespace program_cost
