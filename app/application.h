#pragma once

#include "app/directory_watcher.h"
#include "foundation/app_options.h"
#include "screens/font_set.h"
#include "state/issue_window.h"

#include <memory>

struct GLFWwindow;

namespace issue_reporter {

class capture_rescan_thread;

// The program: start-up in a fixed order, the frame loop on the main thread and the teardown.
// Fields are public so that the shell's steps and their tests can reach what start-up made.
class application {
public:
    application(int argc, char** argv);
    ~application();

    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // True when another instance was found and signalled; this one then ends.
    bool signal_existing_instance();

    // The start-up sequence. Throws std::runtime_error (or a filesystem error) when a step fails.
    void init(int width, int height);
    void init_window(int width, int height);
    bool init_watcher();
    void run();
    void shutdown();

    // Fills `options` from the command line; a bad command line, help and version end the process.
    void parse_command_line();
    void init_log_file();
    void init_toast();
    void init_imgui();
    void on_instance_message();
    // Scans the capture folder and merges what it holds into the attachment list.
    void rescan_captures();

    int argc;
    char** argv;
    std::unique_ptr<issue_window> ui;
    std::unique_ptr<app_options> options;
    std::unique_ptr<font_set> fonts;
    std::unique_ptr<directory_watcher> watcher;
    // Follows the capture folder off the frame loop while `run` runs; null otherwise.
    std::unique_ptr<capture_rescan_thread> folder_rescans;
    GLFWwindow* window = nullptr;
};

}  // namespace issue_reporter
