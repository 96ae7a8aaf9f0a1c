#include "foundation/date_sort.h"
#include "foundation/file_helpers.h"
#include "foundation/time_text.h"
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/picture_release.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"

#include <iostream>
#include <mutex>
#include <unordered_set>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

// What the folder holding a capture says about it, read from the folder's name without its last
// extension, byte for byte and with case: "temp" holds recordings still being written, "sent" what
// went out with an earlier issue.
struct folder_state {
    bool processing = false;
    bool sent = false;
};

folder_state folder_state_of(const fs::path& file) {
    const std::u8string stem = file.parent_path().stem().u8string();
    return {stem == u8"temp", stem == u8"sent"};
}

// capture_dates as the last merge left it, so that an unchanged list is not sorted again: the sort
// reads every date once more. Guarded by state_mutex like the list.
std::vector<std::string>& dates_as_sorted() {
    static std::vector<std::string> dates;
    return dates;
}

}  // namespace

bool issue_window::refresh_attachments(std::optional<std::vector<fs::path>> files) {
    if (!files) {
        std::cerr << "Cannot find files_input.\n";
        return false;
    }
    std::lock_guard<std::mutex> lock(state_mutex);
    attachment_index& index = shared_attachment_index();
    index.sync(attachments);
    std::unordered_set<std::string> known_dates(capture_dates.begin(), capture_dates.end());
    bool dates_changed = capture_dates != dates_as_sorted();
    bool items_changed = false;

    static const std::vector<std::string> log_extension = {".log"};
    for (fs::path& file : *files) {  // the scan is ours: its paths move into the items
        const fs::path name = file.filename();
        if (const auto known = index.find(name)) {
            attachment_item& item = attachments[*known];
            if (item.path == file) {
                continue;
            }
            const folder_state folder = folder_state_of(file);
            item.path = std::move(file);
            let_go_of_picture(item);  // the pages load the picture again from its new place
            item.processing = folder.processing;
            if (!folder.processing && item.included) {
                has_processing_item = false;
            }
            if (folder.sent) {
                item.included = false;
            }
            item.sent = folder.sent;
            index.moved(attachments, *known);
            items_changed = true;
            continue;
        }

        const folder_state folder = folder_state_of(file);
        std::string date = display_date_from_file_name(name, true);
        attachment_item item;
        item.path = std::move(file);
        item.processing = folder.processing;
        if (folder.sent) {
            item.included = false;
            item.sent = true;
        }
        if (has_extension(name, log_extension)) {
            item.included = true;  // logs always go with an issue, even from "sent"
        }
        if (known_dates.insert(date).second) {
            capture_dates.push_back(date);
            dates_changed = true;
        }
        attachments.push_back(std::move(item));
        index.added(attachments.back().path, name, std::move(date));
        items_changed = true;
    }

    if (dates_changed) {
        sort_by_date(capture_dates);
        dates_as_sorted() = capture_dates;
    }
    // Whoever merged, the window shows it; a scan that found nothing new costs no frame.
    if (items_changed || dates_changed) {
        request_redraw();
    }
    return true;
}

}  // namespace issue_reporter
