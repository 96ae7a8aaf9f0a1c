// Upload throughput of the send flow against the curl command-line tool, both to the stand-in
// feedback service on 127.0.0.1, with the same bytes.
//
//     upload_throughput_bench [megabytes=256] [rounds=5]
//
// Each round uploads one attachment of that size through the send flow's upload path (the
// function send_issue calls, with its progress callback) and the same file with `curl -T`, each to
// a fresh upload address of the same service, in alternating order. Median and best of each are
// reported; ours should reach 0.9 of curl's. One whole send_issue (lookup, create, upload, move)
// is timed as well.

#include "foundation/app_options.h"
#include "foundation/file_helpers.h"
#include "foundation/upload_stream.h"
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "submission/attachment_upload.h"
#include "submission/http_client.h"
#include "submission/send_issue.h"
#include "submission/service_addresses.h"
#include "submission/service_answers.h"
#include "submission/upload_progress.h"

#include "bench/stand_in_service.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Passed to posix_spawn, so curl runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;
using clock_type = std::chrono::steady_clock;

// Starts argv[0] by its full path, because posix_spawn does not search PATH. With `output`, the
// child's standard output goes to that file, created or truncated with mode 0644. The c_str
// pointers stay valid because `argv` outlives the call. Throws when the spawn fails. The caller
// must reap the returned pid, as wait_for does.
pid_t spawn(const std::vector<std::string>& argv, const char* output = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return pid;
}

// Blocks until the child ends. Returns its exit code, or -1 when it ended another way (e.g. by a
// signal); callers treat -1 like any non-zero exit.
int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new stream per send, with all of `bytes` written into it.
std::shared_ptr<stream_utils::default_underlying_stream> stream_of(const std::string& bytes) {
    auto stream = std::make_shared<stream_utils::default_underlying_stream>(bytes.size());
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return stream;
}

// One send of the attachment through send_issue; seconds from start to end of the flow.
double send_through_flow(const app_options& options, const fs::path& file, const std::string& bytes) {
    issue_window window;
    {
        std::lock_guard lock(state_mutex);
        clear_attachments();  // the last round's item knows the file as sent
        issue_title = "Throughput";
        issue_description = "A large recording.";
    }
    // The item list is rebuilt from the capture folder, where the clip is at this point, so the
    // send finds it among the attachments.
    window.refresh_attachments(scan_issue_files(options.issue_dir.c_str()));
    auto stream = stream_of(bytes);
    app_options copy = options;

    const auto start = clock_type::now();
    // The flow's outcome is read afterwards from status_hint, not from a return value.
    send_issue(&window, copy, {file}, {stream});
    const std::chrono::duration<double> elapsed = clock_type::now() - start;

    std::string hint;
    {
        std::lock_guard lock(state_mutex);
        hint = status_hint;
    }
    // Only the exact text "Upload finished" counts as success. Any other hint is carried into the
    // exception.
    if (hint != "Upload finished") {
        throw std::runtime_error("the send did not finish: " + hint);
    }
    // rename throws std::filesystem::filesystem_error when the clip is not under sent/. main
    // reports that as a failed benchmark.
    fs::rename(file.parent_path() / "sent" / file.filename(), file);  // back for the next round
    return elapsed.count();
}

// A fresh upload address of the service, from a create request of our own.
std::string fresh_upload_address(const app_options& options, const std::string& name) {
    // Makes the same kind of create request as the send flow: JSON with the bearer token, listing
    // one file under `name`. It then takes the upload_url of each entry in the answer's files
    // array. Exactly one address must come back; none or several throw.
    http_client client;
    client.set_url(create_issue_address(options));
    client.set_method("POST");
    client.set_body(R"({"description":"d","engine_id":0,"files":[{"filepath":")" + name +
                    R"("}],"platform_id":0,"title":"curl","type":"bug"})");
    client.set_content_type("application/json");
    client.set_bearer_token(options.api_key);
    client.perform();
    const auto addresses = read_json_array_field(client.response(), "files", "upload_url");
    if (!addresses || addresses->size() != 1) {
        throw std::runtime_error("no upload address for curl");
    }
    return addresses->front();
}

// The upload as send_issue makes it, progress under the lock included; seconds.
double send_through_upload_path(const app_options& options, const fs::path& file, const std::string& bytes) {
    // The address is fetched before the clock starts, so only the upload is timed, the same as for
    // curl below.
    const std::string address = fresh_upload_address(options, file.filename().string());
    const auto stream = stream_of(bytes);
    // The two stage ends are the range handed to progress_during_upload. With 0 and 1, this upload
    // spans the whole range.
    const float stage_start = 0.0F;
    const float stage_end = 1.0F;
    const http_client::progress_callback on_progress = [&](std::uint64_t sent, std::uint64_t total) {
        const float value = progress_during_upload(stage_start, stage_end, sent, total);
        std::lock_guard lock(state_mutex);
        send_progress = value;
    };
    const auto start = clock_type::now();
    // The type video/webm matches the Content-Type header given to curl, so the two requests
    // differ only in the client.
    const auto failure = upload_attachment(address, "video/webm", stream, on_progress);
    const std::chrono::duration<double> elapsed = clock_type::now() - start;
    // An empty result means success; otherwise it holds the failure's text, and the round aborts
    // the benchmark.
    if (failure) {
        throw std::runtime_error("upload failed: " + *failure);
    }
    return elapsed.count();
}

// Runs the step with standard output sent to a file, as for a program whose console is redirected.
template <typename Step>
double with_console_in(const std::string& console, Step step) {
    // Flushing first sends text buffered before the switch to the terminal, not to the file.
    std::fflush(stdout);
    // The original standard output is kept in a spare descriptor so it can be put back afterwards.
    const int saved_stdout = dup(1);
    // O_TRUNC on each call means the file holds only the last step's output.
    const int console_fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console_fd, 1);
    // After dup2, fd 1 refers to the file, so the extra descriptor is no longer needed.
    close(console_fd);
    // Flushes what the step printed into the file before fd 1 points back. restore runs on both
    // the normal and the throwing path, so standard output is given back either way.
    auto restore = [&] {
        std::fflush(stdout);
        dup2(saved_stdout, 1);
        close(saved_stdout);
    };
    try {
        const double seconds = step();
        restore();
        return seconds;
    } catch (...) {
        restore();
        throw;
    }
}

// Takes a copy, so the caller's order is kept. Needs at least one value. For an even count it
// returns the upper middle: index 2 of 4 values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// curl -T sends the file's bytes as a PUT. -sS hides the progress meter but keeps error messages,
// and -o /dev/null drops the reply. The time includes starting and reaping the curl process.
double send_through_curl(const app_options& options, const fs::path& file) {
    const std::string address = fresh_upload_address(options, file.filename().string());
    const auto start = clock_type::now();
    const int exit_code = wait_for(spawn({"/usr/bin/curl", "-sS", "-o", "/dev/null", "-H", "Content-Type: video/webm",
                                          "-T", file.string(), address}));
    const std::chrono::duration<double> elapsed = clock_type::now() - start;
    if (exit_code != 0) {
        throw std::runtime_error("curl failed");
    }
    return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    // Sizes are in MiB: the default 256 gives 268435456 bytes.
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 256;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::size_t size = megabytes * 1024 * 1024;

    // mkdtemp replaces the X's in this buffer with a unique suffix and creates the folder.
    char folder_template[] = "/tmp/lumivane-bench-XXXXXX";
    const fs::path folder = mkdtemp(folder_template);
    int result = 0;
    try {
        const fs::path captures = folder / "captures";
        fs::create_directories(captures);
        const fs::path file = captures / "clip-20250107T101500Z.webm";
        // Random 64-bit words from the fixed seed 42 give the same bytes on every run. Any tail
        // shorter than 8 bytes would stay zero, but a whole number of MiB is always a multiple of
        // 8.
        std::string bytes(size, '\0');
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const std::uint64_t word = random();
            std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + i);
        }
        // The clip on disk is what curl sends and what the flow's scan finds. `bytes` stays in
        // memory to fill the streams.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        // The service starts only once the clip exists. Its destructor stops it when the try block
        // is left, on a throw as well, before the folder is removed.
        stand_in_service service(folder);
        const app_options options = options_for_service(service.base_url(), captures.string());

        const std::string console = (folder / "console.txt").string();
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int round = 0; round < rounds; ++round) {
            const auto ours_once = [&] {
                ours.push_back(with_console_in(console, [&] { return send_through_upload_path(options, file, bytes); }));
            };
            const auto theirs_once = [&] { theirs.push_back(send_through_curl(options, file)); };
            // Even rounds run the upload path first and odd rounds run curl first, so neither
            // always runs right after the other's upload.
            if (round % 2 == 0) {
                ours_once();
                theirs_once();
            } else {
                theirs_once();
                ours_once();
            }
            std::printf("round %d: upload path %.3f s, curl %.3f s\n", round + 1, ours.back(), theirs.back());
        }
        // The whole flow runs once, after the rounds, with the same clip and service.
        const double whole_send = with_console_in(console, [&] { return send_through_flow(options, file, bytes); });

        // Throughput is MiB over seconds: 256 MiB in a 0.8 s median gives 320 MiB/s. "Best" uses
        // the shortest time, so it is the highest rate.
        const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
        const double ours_median = mib / median(ours);
        const double theirs_median = mib / median(theirs);
        const double ours_best = mib / *std::min_element(ours.begin(), ours.end());
        const double theirs_best = mib / *std::min_element(theirs.begin(), theirs.end());
        std::printf("upload of %zu MiB over %d rounds:\n", megabytes, rounds);
        std::printf("  median: upload path %.1f MiB/s, curl %.1f MiB/s, ratio %.2f\n", ours_median, theirs_median,
                    ours_median / theirs_median);
        std::printf("  best:   upload path %.1f MiB/s, curl %.1f MiB/s, ratio %.2f\n", ours_best, theirs_best,
                    ours_best / theirs_best);
        std::printf("  whole send_issue (lookup, create, upload, move, rescan): %.3f s, %.1f MiB/s\n", whole_send,
                    mib / whole_send);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        result = 1;
    }
    // The error_code overload of remove_all does not throw, so a failed cleanup cannot change the
    // result. By this point the service has already stopped.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}
