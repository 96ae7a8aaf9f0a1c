#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct process_result {
    int exit_code = -1;  // -1 when the process was killed by a signal
    std::string out;
    std::string err;
};

// Environment changes for a child: a value sets the variable, nothing removes it.
using environment_changes = std::map<std::string, std::optional<std::string>>;

// A child process whose standard output and error are collected into files. It runs in the given
// working folder, or in the test's own when none is given.
class child_process {
public:
    child_process(std::vector<std::string> argv, const environment_changes& env = {},
                  const std::filesystem::path& working_folder = {});
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    // What the child wrote so far.
    std::string out() const;
    std::string err() const;
    // Waits for the child to end; kills it and fails the wait after the deadline.
    std::optional<int> wait(std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool running();
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
    std::optional<int> exit_code_;
};

// Runs the command to its end (at most the deadline) and returns what it printed.
process_result run_process(const std::vector<std::string>& argv, const environment_changes& env = {},
                           std::chrono::milliseconds deadline = std::chrono::seconds(30),
                           const std::filesystem::path& working_folder = {});

// Polls the condition until it holds or the deadline passes; true when it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace test_support
