#pragma once

#include "platform/folder_changes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace issue_reporter {

// Tells the frame loop, without blocking for more than 1 ms, whether a file appeared, disappeared
// or was renamed in the capture folder or in its "temp" or "sent" sub-folder. Paths are kept as
// given: a backslash is part of a name.
class directory_watcher {
public:
    explicit directory_watcher(const std::string& folder);
    ~directory_watcher();

    directory_watcher(const directory_watcher&) = delete;
    directory_watcher& operator=(const directory_watcher&) = delete;

    // Checks the folder, creates missing "temp" and "sent" and opens the three watches. Returns true
    // or throws std::runtime_error (or a filesystem error).
    bool start();

    // True when at least one of the three folders changed since the previous poll. "temp" and
    // "sent" stay watched when they are removed and made again.
    bool poll();

    // The descriptors that become readable when a poll would report a change, so that a sleeping
    // loop can be woken for it. They change when "temp" or "sent" is watched anew.
    std::vector<int> descriptors() const;

    bool started = false;
    std::string folder;
    std::string temp_folder;
    std::string sent_folder;
    // 0 `folder`, 1 `temp_folder`, 2 `sent_folder`; null until opened.
    std::array<platform::change_handle, 3> handles{};
    std::uint32_t last_wait_result = 0;

private:
    // Opens the watch of a sub-folder whose watch has lost its folder; true when one was opened.
    bool rewatch_sub_folders();

    bool reported_change_ = false;
};

}  // namespace issue_reporter
