#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace issue_reporter {

class issue_window;

// A walk of the capture folder.
struct capture_scan {
    enum class outcome {
        scanned,     // `files` holds what the walk found
        missing,     // the folder does not exist
        unreadable,  // the folder itself could not be read; its line is on the error stream
    };
    outcome result = outcome::scanned;
    std::vector<std::filesystem::path> files;
};

// The capture files under the folder, recursively, in walk order (a folder's own entry before its
// contents, no links to folders entered). Whatever the folder holds, the walk goes on: a sub-folder
// that cannot be read and an entry that cannot be examined are left out, each with one line on the
// error stream naming it and the reason.
capture_scan scan_capture_folder(const std::string& folder);

// What the rescan does with the attachment list.
enum class rescan_kind {
    merge,    // adds new captures and follows moved ones; the list keeps everything else
    rebuild,  // starts the list afresh from the scan (after a send moved captures away)
};

// Scans the capture folder and hands what it found to the attachment list: every caller's rescan
// (start-up, a change in the folder, a second start, the end of a send). Never throws: a failure is
// one line on the error stream and the list keeps what it had; a folder that does not exist is
// reported by the list ("Cannot find files_input."). Takes state_mutex itself; call it without.
// True when the list took the scan.
bool rescan_captures(issue_window& ui, const std::string& folder, rescan_kind kind = rescan_kind::merge);

}  // namespace issue_reporter
