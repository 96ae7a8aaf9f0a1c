#pragma once

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The identifiers every start of the program under test is given.
namespace program_identifiers {
inline constexpr const char* namespace_name = "ns";
inline constexpr const char* version_id = "v1";
inline constexpr const char* build_id = "b1";
inline constexpr const char* session_id = "s1";
}  // namespace program_identifiers

// The feedback service the program is told about; by default an address that refuses connections.
struct service_settings {
    std::string base_url = "http://127.0.0.1:9";
    std::string api_key = "key";
};

// What every start of the program under test gets unless the test says otherwise: a runtime folder
// of its own (where a running instance is found), a home folder of its own (where the log folder is
// made), a working folder of its own (where the GUI keeps its settings file, which programs started
// side by side would otherwise read while another writes it) and no session bus (no notifications on
// the desktop of whoever runs the tests). So the suite neither meets nor disturbs a reporter that is
// open on the same machine.
class program_surroundings {
public:
    test_support::environment_changes environment(test_support::environment_changes env = {}) const {
        env.try_emplace("XDG_RUNTIME_DIR", runtime.path().string());
        env.try_emplace("HOME", home.path().string());
        env.try_emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        return env;
    }

    test_support::temp_folder runtime;
    test_support::temp_folder home;
    test_support::temp_folder working;
};

// Runs the program with the command line to its end, in surroundings of its own.
inline test_support::process_result run_program(const std::vector<std::string>& arguments,
                                                const test_support::environment_changes& env = {},
                                                std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const program_surroundings surroundings;
    std::vector<std::string> argv = {LUMIVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test_support::run_process(argv, surroundings.environment(env), deadline, surroundings.working.path());
}

// The real program started under the test display with a capture folder and surroundings of its
// own. A launcher (such as prlimit and its switches) runs the program in its place, with the same
// process id.
class running_program {
public:
    explicit running_program(const std::string& capture_folder,
                             test_support::environment_changes env = {},
                             std::vector<std::string> extra = {},
                             const service_settings& service = {},
                             std::vector<std::string> launcher = {}) {
        const std::vector<std::string> program = {LUMIVANE_BINARY,
                                                  "-D", capture_folder,
                                                  "-N", program_identifiers::namespace_name,
                                                  "-A", service.api_key,
                                                  "-V", program_identifiers::version_id,
                                                  "-B", program_identifiers::build_id,
                                                  "-S", program_identifiers::session_id,
                                                  "-U", service.base_url};
        std::vector<std::string> argv = std::move(launcher);
        argv.insert(argv.end(), program.begin(), program.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        child = std::make_unique<test_support::child_process>(argv, surroundings.environment(std::move(env)),
                                                              surroundings.working.path());
    }

    // Waits for the window to be mapped; its id, or empty when it never came.
    std::string window(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        std::string id;
        test_support::wait_until(
            [&] {
                if (auto found = test_support::find_window("Lumivane Issue Reporter", child->pid())) {
                    id = *found;
                    return true;
                }
                return !child->running();
            },
            deadline);
        return id;
    }

    program_surroundings surroundings;
    const test_support::temp_folder& runtime = surroundings.runtime;
    std::unique_ptr<test_support::child_process> child;
};
