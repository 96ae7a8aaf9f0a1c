#include "state/capture_rescan.h"

#include "foundation/file_helpers.h"
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

// Something that vanished while the walk went by is no failure: the change that removed it brings
// another rescan.
bool vanished(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// Each line goes out in one piece: scans run on several threads, beside the notification thread.
void report_skipped(const fs::path& path, const std::error_code& error) {
    std::cerr << "Skipped \"" + path.string() + "\" while scanning the capture folder: " + error.message() + "\n";
}

void report_unreadable_folder(const fs::path& folder, const std::string& reason) {
    std::cerr << "Could not scan the capture folder \"" + folder.string() + "\": " + reason + "\n";
}

// Adds the entry when it is a capture file. False when the entry cannot be examined.
bool collect_if_capture(const fs::directory_entry& entry, std::vector<fs::path>& files) {
    if (!has_extension(entry.path().filename(), capture_extensions)) {
        return true;
    }
    // Follows links: a link to a capture file is listed, a link to a folder is not. Any other entry
    // is what the listing said it is, which costs no call.
    std::error_code error;
    const bool is_folder = entry.is_directory(error);
    if (error && !vanished(error)) {
        report_skipped(entry.path(), error);
        return false;
    }
    if (!is_folder) {
        files.push_back(entry.path());
    }
    return true;
}

// A folder to walk into: a folder itself, not a link to one. Asked of the listing's own type where
// it gave one, so that a folder of thousands of captures is walked without a call for each.
bool is_walked_folder(const fs::directory_entry& entry) {
    std::error_code error;
    bool walked = !entry.is_symlink(error);
    if (!error && walked) {
        walked = entry.is_directory(error);
    }
    if (error) {
        if (!vanished(error)) {
            report_skipped(entry.path(), error);
        }
        return false;
    }
    return walked;
}

}  // namespace

capture_scan scan_capture_folder(const std::string& folder) {
    using outcome = capture_scan::outcome;
    const fs::path root(folder);
    capture_scan scan;
    std::vector<fs::path>& files = scan.files;
    std::error_code error;
    const bool exists = fs::exists(root, error);
    fs::directory_iterator top;
    if (!error && exists) {
        top = fs::directory_iterator(root, error);
    }
    if (!error && !exists) {
        scan.result = outcome::missing;
        return scan;
    }
    if (error) {
        scan.result = vanished(error) ? outcome::missing : outcome::unreadable;
        if (scan.result == outcome::unreadable) {
            report_unreadable_folder(root, error.message());
        }
        return scan;
    }

    // One open folder per level, like the standard recursive walk, but a folder that fails is left
    // out on its own instead of ending the walk.
    std::vector<fs::directory_iterator> open_folders;
    open_folders.push_back(std::move(top));
    while (!open_folders.empty()) {
        fs::directory_iterator& current = open_folders.back();
        if (current == fs::directory_iterator()) {
            open_folders.pop_back();
            continue;
        }
        const fs::directory_entry entry = *current;
        collect_if_capture(entry, files);
        const bool walk_into = is_walked_folder(entry);

        const fs::path listed_folder = entry.path().parent_path();
        current.increment(error);
        if (error && !vanished(error)) {
            // The rest of that folder is lost for this scan; what it gave so far stays.
            report_skipped(listed_folder, error);
        }
        if (walk_into) {
            fs::directory_iterator inside(entry.path(), error);
            if (!error) {
                open_folders.push_back(std::move(inside));
            } else if (!vanished(error)) {
                report_skipped(entry.path(), error);
            }
        }
    }
    return scan;
}

bool rescan_captures(issue_window& ui, const std::string& folder, rescan_kind kind) {
    try {
        capture_scan scan = scan_capture_folder(folder);
        switch (scan.result) {
        case capture_scan::outcome::unreadable:
            return false;
        case capture_scan::outcome::missing:
            return ui.refresh_attachments(std::nullopt);
        case capture_scan::outcome::scanned:
            break;
        }
        if (kind == rescan_kind::rebuild) {
            std::lock_guard<std::mutex> lock(state_mutex);
            clear_attachments();
        }
        return ui.refresh_attachments(std::move(scan.files));
    } catch (const std::exception& error) {
        report_unreadable_folder(folder, error.what());
        return false;
    }
}

}  // namespace issue_reporter
