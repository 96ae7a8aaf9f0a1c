/*
 * Starts programs for tests with fork and execvp, sending their output to temporary files under
 * /tmp that out and err read back whole at any time; the files are removed with the object.
 * running checks the child with waitpid without blocking and stores the exit code once the child
 * is reaped. A set exit_code_ marks a reaped child, so neither running nor kill_now waits on it
 * again. wait and run_process build on running with wait_until's 10 ms polling and kill the child
 * on timeout.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string make_temp_file(const char* tag) {
    std::string pattern = std::string("/tmp/lumivane-test-") + tag + "-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so the returned string holds the real name. The file
    // is created empty and closed here, and the child opens it again by name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    close(fd);
    return pattern;
}

}  // namespace

child_process::child_process(std::vector<std::string> argv, const environment_changes& env,
                             const std::filesystem::path& working_folder)
    : out_path_(make_temp_file("out")), err_path_(make_temp_file("err")) {
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) {
            // Exit code 126 marks a working folder that cannot be entered, and 127 below marks a
            // failed execvp. _exit keeps the forked copy from running the parent's atexit
            // handlers.
            _exit(126);
        }
        for (const auto& [name, value] : env) {
            // An empty optional removes the variable; a value sets it or overwrites the existing
            // one.
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        const int in = open("/dev/null", O_RDONLY);
        // The files are already empty and opened without O_APPEND, so the child's writes start at
        // offset 0.
        const int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        // argv is the child's own copy taken by value, so its strings can give the non-const char*
        // that execvp takes.
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
}

child_process::~child_process() {
    // A child still running when the object goes is killed and reaped.
    if (!exit_code_ && pid_ > 0) {
        kill_now();
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

std::string child_process::out() const { return read_file(out_path_); }
std::string child_process::err() const { return read_file(err_path_); }

bool child_process::running() {
    if (exit_code_) {
        return false;
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        // A child ended by a signal gets -1 instead of a code.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

std::optional<int> child_process::wait(std::chrono::milliseconds deadline) {
    // On timeout the child is killed and the result is nullopt.
    if (wait_until([this] { return !running(); }, deadline)) {
        return exit_code_;
    }
    kill_now();
    return std::nullopt;
}

void child_process::kill_now() {
    if (exit_code_ || pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exit_code_ = -1;
}

process_result run_process(const std::vector<std::string>& argv, const environment_changes& env,
                           std::chrono::milliseconds deadline, const std::filesystem::path& working_folder) {
    child_process child(argv, env, working_folder);
    process_result result;
    const auto code = child.wait(deadline);
    // A timeout is reported as -1, the same as a death by signal.
    result.exit_code = code.value_or(-1);
    result.out = child.out();
    result.err = child.err();
    return result;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // The condition is tried before the deadline is checked, so it runs at least once even
        // with a zero deadline.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace test_support
