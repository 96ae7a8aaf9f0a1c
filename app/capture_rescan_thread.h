#pragma once

#include "app/directory_watcher.h"
#include "platform/wakeable_sleep.h"
#include "state/issue_window.h"

#include <atomic>
#include <string>
#include <thread>

namespace issue_reporter {

// Keeps the attachment list in step with the capture folder from a thread of its own, so that the
// frame loop sleeps through whatever a game does in the folder: changes are read in batches
// (change_gathering), the watcher drops those that cannot alter the list, a batch of the others is
// one rescan, and the list asks for frames only when a rescan changed it. What happens beside the way
// to the folder (in a folder above) is dropped as it is read, without a look.
class capture_rescan_thread {
public:
    // The watcher is started and used by this thread alone until it is destroyed.
    capture_rescan_thread(directory_watcher& watcher, issue_window& ui, std::string folder);
    // Stops the thread, after the rescan it may be running.
    ~capture_rescan_thread();

    capture_rescan_thread(const capture_rescan_thread&) = delete;
    capture_rescan_thread& operator=(const capture_rescan_thread&) = delete;

    // Any thread: asks the thread to follow the capture folder's path to whatever it leads to now
    // (directory_watcher::follow_path), and to rescan when it watches anything anew.
    void follow_path();

private:
    void run();

    directory_watcher& watcher_;
    issue_window& ui_;
    const std::string folder_;
    platform::wakeable_sleep sleep_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> following_asked_{false};
    std::thread thread_;
};

}  // namespace issue_reporter
