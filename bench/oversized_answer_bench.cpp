// What a create answer that is far too long costs the program: peak memory and time of one whole
// send_issue (lookup, create, the console line, the form given back) against the stand-in feedback
// service, in a process of its own for each case.
//
//     oversized_answer_bench [megabytes=200]
//
// Cases: an answer of that size announced with its length, and a chunked answer that never ends.
// Both must end at a few MiB of memory, however long the answer would be; the time of the first is
// mostly the stand-in service preparing its answer.

#include "foundation/app_options.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "submission/send_issue.h"

#include "bench/stand_in_service.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;
using clock_type = std::chrono::steady_clock;

struct figures {
    double seconds = 0.0;
    double peak_mib = 0.0;
    char hint[160] = {};
};

// One send in a child process, so that each case has a peak of its own.
figures send_in_child(const std::string& base_url) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("no pipe");
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The console line of the answer goes nowhere; the figures go through the pipe.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        app_options options = options_for_service(base_url, "/nonexistent");
        {
            std::lock_guard lock(state_mutex);
            issue_title = "Oversized answer";
            issue_description = "The service answers with too much.";
        }
        issue_window window;
        const auto start = clock_type::now();
        send_issue(&window, options, {}, {});
        figures result;
        result.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
        {
            std::lock_guard lock(state_mutex);
            std::snprintf(result.hint, sizeof result.hint, "%s", status_hint.c_str());
        }
        const bool written = write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    figures result;
    const bool read_whole = read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_whole) {
        throw std::runtime_error("the send did not report");
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    char folder_template[] = "/tmp/lumivane-bench-XXXXXX";
    const fs::path folder = mkdtemp(folder_template);
    int result = 0;
    try {
        const fs::path answer = folder / "answer.json";
        {
            std::ofstream out(answer, std::ios::binary);
            out << R"({"id":"i","game_id":"g","files":[],"pad":")";
            const std::string block(1 << 20, 'x');
            for (std::size_t i = 0; i < megabytes; ++i) {
                out << block;
            }
            out << "\"}";
        }
        struct bench_case {
            std::string name;
            std::vector<std::string> switches;
        };
        const std::vector<bench_case> cases = {
            {"announced answer of " + std::to_string(megabytes) + " MiB", {"--answer", "create=" + answer.string()}},
            {"chunked answer without end", {"--endless", "create"}},
        };
        for (const bench_case& c : cases) {
            const fs::path case_folder = folder / c.name;
            fs::create_directories(case_folder);
            const stand_in_service service(case_folder, c.switches);
            const figures f = send_in_child(service.base_url());
            std::printf("%s: send over in %.3f s, peak memory %.1f MiB, hint \"%s\"\n", c.name.c_str(), f.seconds,
                        f.peak_mib, f.hint);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "oversized_answer_bench: %s\n", error.what());
        result = 1;
    }
    fs::remove_all(folder);
    return result;
}
