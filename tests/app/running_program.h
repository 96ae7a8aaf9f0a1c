#pragma once

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The feedback service the program is told about; by default an address that refuses connections.
struct service_settings {
    std::string base_url = "http://127.0.0.1:9";
    std::string api_key = "key";
};

// The real program started under the test display with a capture folder of its own. Unless the
// test says otherwise it also gets a runtime folder of its own (where a running instance is found)
// and no session bus (no notifications on the desktop of whoever runs the tests).
class running_program {
public:
    explicit running_program(const std::string& capture_folder,
                             test_support::environment_changes env = {},
                             std::vector<std::string> extra = {},
                             const service_settings& service = {}) {
        std::vector<std::string> argv = {LUMIVANE_BINARY, "-D", capture_folder, "-N", "ns", "-A", service.api_key,
                                         "-V", "v1", "-B", "b1", "-S", "s1", "-U", service.base_url};
        argv.insert(argv.end(), extra.begin(), extra.end());
        env.try_emplace("XDG_RUNTIME_DIR", runtime.path().string());
        env.try_emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        child = std::make_unique<test_support::child_process>(argv, env);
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

    test_support::temp_folder runtime;
    std::unique_ptr<test_support::child_process> child;
};
