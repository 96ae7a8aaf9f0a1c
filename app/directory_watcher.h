#pragma once

#include "platform/folder_changes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace issue_reporter {

// Tells, without blocking for more than 1 ms, whether a file appeared, disappeared or was renamed in
// the capture folder or in its "temp" or "sent" sub-folder in a way that can alter the attachment
// list (capture_change_filter): other changes are taken and dropped. Paths are kept as given: a
// backslash is part of a name.
class directory_watcher {
public:
    explicit directory_watcher(const std::string& folder);
    ~directory_watcher();

    directory_watcher(const directory_watcher&) = delete;
    directory_watcher& operator=(const directory_watcher&) = delete;

    // Checks the folder, creates missing "temp" and "sent" and opens the three watches. Returns true
    // or throws std::runtime_error (or a filesystem error).
    bool start();

    // True when one of the three folders changed since the previous poll in a way that can alter
    // the list, or when a folder that had gone is watched again; waits at most `wait_ms` for it.
    // The capture folder, "temp" and "sent" stay watched when they are removed and made again.
    bool poll(std::uint32_t wait_ms = 1);

    // The descriptors that become readable when a poll may have news, so that a sleeping thread can
    // be woken for it. They change when a folder is watched anew.
    std::vector<int> descriptors() const;

    bool started = false;
    std::string folder;
    std::string temp_folder;
    std::string sent_folder;
    // 0 `folder`, 1 `temp_folder`, 2 `sent_folder`; null until opened, and while the folder is gone.
    std::array<platform::change_handle, 3> handles{};
    std::uint32_t last_wait_result = 0;

private:
    // Opens the watches of folders that came back or were replaced; true when one was opened.
    bool rewatch();
    bool rewatch_folder();
    bool rewatch_sub_folders();
    // While the capture folder is gone: watches the nearest folder above it that exists, for the
    // next name on the way down. True when that name is already back, and the way back goes on.
    bool watch_way_back();

    // The nearest existing folder above the capture folder while the folder is gone; null otherwise.
    platform::change_handle way_back_ = nullptr;
    std::string way_back_folder_;
};

}  // namespace issue_reporter
