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
// backslash is part of a name. The capture folder is the path, not the folder first found there:
// the way to it (each folder above, a link) is watched too, and when it changes the watcher follows
// the path to whatever it leads to now. Where the way cannot be fully watched (the system's limit of
// watches is reached), the error stream says so once, and each change seen tries again.
class directory_watcher {
public:
    explicit directory_watcher(const std::string& folder);
    ~directory_watcher();

    directory_watcher(const directory_watcher&) = delete;
    directory_watcher& operator=(const directory_watcher&) = delete;

    // Checks the folder, creates missing "temp" and "sent" and opens the three watches, then the
    // watch of the way. Returns true or throws std::runtime_error (or a filesystem error); a way that
    // cannot be fully watched is no failure.
    bool start();

    // True when one of the three folders changed since the previous poll in a way that can alter
    // the list, or when a folder is watched anew; waits at most `wait_ms` for it. The capture
    // folder, "temp" and "sent" stay watched when they are removed and made again, and when the way
    // to them changes.
    bool poll(std::uint32_t wait_ms = 1);

    // Opens the watch of the way anew and watches anew each of the three folders that is no longer
    // what its path leads to; true when one was watched anew, and a rescan is due. For a change that
    // no watch can see, such as a folder mounted over one on the way.
    bool follow_path();

    // The descriptors that become readable when a poll may have news, so that a sleeping thread can
    // be woken for it. They change when a folder or the way is watched anew.
    std::vector<int> descriptors() const;
    // Those of the three folders alone, without the way's.
    std::vector<int> folder_descriptors() const;

    // Reads what the watch of the way has to read, so that what happened beside the way (files made
    // and removed in a folder above) is dropped at once, without a poll. True when the way changed
    // since the last poll, which the next poll then follows.
    bool read_the_way();

    bool started = false;
    std::string folder;
    std::string temp_folder;
    std::string sent_folder;
    // 0 `folder`, 1 `temp_folder`, 2 `sent_folder`; null until opened, and while the folder is gone.
    std::array<platform::change_handle, 3> handles{};
    std::uint32_t last_wait_result = 0;

private:
    // Watches anew the folders whose paths lead elsewhere now, or back; true when one was opened.
    bool rewatch();
    void rewatch_way();
    void tell_shortfall(const std::string& shortfall);

    // The way to the capture folder; null when it could not be watched.
    platform::change_handle way_ = nullptr;
    // way_ watched all of the way as it was when it was opened.
    bool way_whole_ = false;
    // The last watch of the way came short: the next change seen tries again.
    bool way_short_ = false;
    // The error stream was told that the way cannot be fully watched, and it has not been since.
    bool shortfall_told_ = false;
    // read_the_way found a change of the way, for the next poll.
    bool way_changed_ = false;
};

}  // namespace issue_reporter
