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

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;
using clock_type = std::chrono::steady_clock;

// The stand-in service with the given switches, started for one case and stopped with it.
struct service_process {
    service_process(const fs::path& folder, const std::vector<std::string>& switches) {
        const fs::path port_file = folder / "port";
        std::vector<std::string> argv = {"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tools/feedback_service.py",
                                         "--port", "0", "--port-file", port_file.string(), "--storage",
                                         (folder / "storage").string(), "--token", "bench-token", "--quiet"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        // Its own lines, and its complaints about clients that hung up, stay out of the figures.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start the feedback service");
        }
        const auto deadline = clock_type::now() + std::chrono::seconds(60);
        while (!fs::exists(port_file)) {
            if (clock_type::now() > deadline || waitpid(pid, nullptr, WNOHANG) == pid) {
                throw std::runtime_error("the feedback service did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream(port_file) >> port;
    }
    ~service_process() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    service_process(const service_process&) = delete;
    service_process& operator=(const service_process&) = delete;

    pid_t pid = -1;
    int port = 0;
};

struct figures {
    double seconds = 0.0;
    double peak_mib = 0.0;
    char hint[160] = {};
};

// One send in a child process, so that each case has a peak of its own.
figures send_in_child(int port) {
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
        app_options options;
        options.base_url = "http://127.0.0.1:" + std::to_string(port);
        options.namespace_name = "bench";
        options.api_key = "bench-token";
        options.version_id = "v1";
        options.build_id = "b1";
        options.session_id = "s1";
        options.issue_dir = "/nonexistent";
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
            const service_process service(case_folder, c.switches);
            const figures f = send_in_child(service.port);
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
