// A capture hotkey pressed many times at once, against a window with a large capture folder: how
// long each second start waits for its answer (each answer comes after a rescan of the folder that
// began after the start asked), beside a start made alone, and whether every one is answered. Run
// on an X display:
//
//   xvfb-run -a bench/second_start_burst [STARTS=100] [CAPTURES=50000] [SILENT=16] [PROGRAM]
//
// The median wait of the burst should stay within four times a lone start's, plus a second, with
// none told that the window did not answer. SILENT connections that never send anything are held
// open on the channel during the burst. PROGRAM is the reporter to measure, by default the one built
// beside this tool.

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

void make_captures(const fs::path& folder, int count) {
    static const char* const kinds[] = {"screenshot", "recording", "game"};
    static const char* const extensions[] = {".png", ".webm", ".log"};
    for (int i = 0; i < count; ++i) {
        const long seconds = 20L * i;
        char name[96];
        std::snprintf(name, sizeof name, "%s-202501%02ldT%02ld%02ld%02ldZ%s", kinds[i % 3], 1 + seconds / 86400,
                      seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, extensions[i % 3]);
        std::ofstream(folder / name).put('x');
    }
}

double seconds_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::atoi(argv[1]) : 100;
    const int captures = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int silent_count = argc > 3 ? std::atoi(argv[3]) : 16;
    const std::string program = argc > 4 ? argv[4] : LUMIVANE_BINARY;

    test_support::temp_folder surroundings;
    const fs::path folder = surroundings.path() / "captures";
    const fs::path runtime = surroundings.path() / "runtime";
    fs::create_directories(folder);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(surroundings.path() / "home");
    make_captures(folder, captures);
    const test_support::environment_changes env = {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"HOME", (surroundings.path() / "home").string()},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    };

    test_support::child_process window({program, "-D", folder.string(), "-N", "ns", "-A", "key", "-V", "v1",
                                        "-B", "b1", "-S", "s1", "-U", "http://127.0.0.1:9"},
                                       env);
    // One second start first, once the window holds the channel: when it is answered the window
    // serves its channel.
    const fs::path socket_path = runtime / "lumivane-issue-reporter.sock";
    test_support::wait_until([&] { return fs::is_socket(socket_path) || !window.running(); });
    const auto first = test_support::run_process({program}, env, std::chrono::seconds(120));
    if (first.exit_code != 0 || first.err != "Existing window found!") {
        std::fprintf(stderr, "the window did not answer a second start: %s%s\n", first.err.c_str(),
                     window.err().c_str());
        return 1;
    }

    // Starts made one at a time, each from its launch to its end.
    constexpr int lone_starts = 5;
    std::vector<double> lone;
    for (int i = 0; i < lone_starts; ++i) {
        const auto started = clock_type::now();
        const auto alone = test_support::run_process({program}, env, std::chrono::seconds(120));
        lone.push_back(seconds_between(started, clock_type::now()));
        if (alone.exit_code != 0 || alone.err != "Existing window found!") {
            std::fprintf(stderr, "a lone second start was not answered: %s\n", alone.err.c_str());
            return 1;
        }
    }

    std::vector<int> silent;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    for (int i = 0; i < silent_count; ++i) {
        silent.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
        if (connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            std::perror("connect");
            return 1;
        }
    }

    const auto burst = clock_type::now();
    std::vector<std::unique_ptr<test_support::child_process>> seconds;
    std::vector<clock_type::time_point> started;
    // From the burst, and from each start's own beginning, which its 30 seconds count from. A start
    // that ends while later ones are still being launched is seen then, not once all are launched.
    std::vector<double> since_burst(starts, 0.0);
    std::vector<double> own(starts, 0.0);
    std::vector<bool> done(starts, false);
    const auto all_ended = [&] {
        bool all = seconds.size() == static_cast<std::size_t>(starts);
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            if (!done[i] && !seconds[i]->running()) {
                done[i] = true;
                since_burst[i] = seconds_between(burst, clock_type::now());
                own[i] = seconds_between(started[i], clock_type::now());
            }
            all = all && done[i];
        }
        return all;
    };
    for (int i = 0; i < starts; ++i) {
        started.push_back(clock_type::now());
        seconds.push_back(std::make_unique<test_support::child_process>(std::vector<std::string>{program}, env));
        all_ended();
    }
    const double launching = seconds_between(burst, clock_type::now());
    test_support::wait_until(all_ended, std::chrono::seconds(120));

    int answered = 0;
    int told_no_answer = 0;
    int other = 0;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const std::string err = seconds[i]->err();
        const auto code = seconds[i]->wait(std::chrono::seconds(1));
        if (code == 0 && err == "Existing window found!") {
            ++answered;
        } else if (code == 0 && err.find("did not answer within 30 seconds") != std::string::npos) {
            ++told_no_answer;
        } else {
            ++other;
        }
    }
    for (const int descriptor : silent) {
        close(descriptor);
    }
    std::printf("%d second starts at once (launched within %.3f s), %d captures, %d silent connections held\n",
                starts, launching, captures, silent_count);
    std::printf("  answered: %d, told no answer came within 30 s: %d, other: %d\n", answered, told_no_answer, other);
    for (auto [what, times] : {std::pair{"from the burst", since_burst}, std::pair{"from its own start", own}}) {
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            std::printf("  end of a start %s: fastest %.3f s, median %.3f s, slowest %.3f s\n", what, times.front(),
                        times[times.size() / 2], times.back());
        }
    }
    const double bound = 4.0 * median(lone) + 1.0;
    const bool within = median(own) <= bound;
    std::printf("  a lone start, median of %d: %.3f s; the burst's median %.3f s is %s its bound of %.3f s\n",
                lone_starts, median(lone), median(own), within ? "within" : "past", bound);
    window.kill_now();
    return other == 0 && told_no_answer == 0 && within ? 0 : 1;
}
