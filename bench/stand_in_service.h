#pragma once

// The stand-in feedback service of tools/, started on a free loopback port for a benchmark and
// stopped with it. Its lines, and its complaints about clients that hung up, stay out of the figures.

#include "foundation/app_options.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class stand_in_service {
public:
    // Runs with its storage under `folder`, accepting the token "bench-token", with these switches
    // added. Throws std::runtime_error when it cannot be started.
    explicit stand_in_service(const std::filesystem::path& folder, const std::vector<std::string>& switches = {}) {
        const std::filesystem::path port_file = folder / "port";
        std::vector<std::string> argv = {"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tools/feedback_service.py",
                                         "--port", "0", "--port-file", port_file.string(), "--storage",
                                         (folder / "storage").string(), "--token", "bench-token", "--quiet"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start the feedback service");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(port_file)) {
            if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
                throw std::runtime_error("the feedback service did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream(port_file) >> port_;
    }
    ~stand_in_service() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    stand_in_service(const stand_in_service&) = delete;
    stand_in_service& operator=(const stand_in_service&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// What the program under measurement is given to send to the service at `base_url` (with the token
// the service accepts) from the capture folder `issue_dir`.
inline issue_reporter::app_options options_for_service(const std::string& base_url, const std::string& issue_dir) {
    issue_reporter::app_options options;
    options.base_url = base_url;
    options.namespace_name = "bench";
    options.api_key = "bench-token";
    options.version_id = "v1";
    options.build_id = "b1";
    options.session_id = "s1";
    options.issue_dir = issue_dir;
    return options;
}
