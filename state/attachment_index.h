#pragma once

#include "state/records.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace issue_reporter {

// Lookups kept beside the attachment list so that a merge and a frame of the image editor do not
// walk the whole list once per file or once per date. The index answers exactly what a walk of the
// list would: the first item with a file name, and the items of a date in list order.
//
// It is shared state like the list it describes: use it only while holding state_mutex.
class attachment_index {
public:
    // Rebuilds the index when the list no longer matches what was indexed (items added, removed or
    // replaced without the index being told), so a stale index is never read.
    void sync(const std::vector<attachment_item>& list);

    // Index of the first item whose file name is `file_name`.
    std::optional<std::size_t> find(const std::filesystem::path& file_name) const;

    // Records the item just appended to the list, with its file name and display date.
    void added(const std::filesystem::path& path, const std::filesystem::path& file_name, std::string date);
    // Records that list[index] moved to another folder (same file name, hence same date).
    void moved(const std::vector<attachment_item>& list, std::size_t index);

    void clear();

    // Display date of list[index] ("%d/%m/%Y %H:%M", local time), empty when its name has none.
    const std::string& date_of(std::size_t index) const;
    // Indices of the items whose display date is `date`, ascending.
    const std::vector<std::size_t>& items_with(const std::string& date) const;

private:
    void index_item(const std::filesystem::path& path, const std::filesystem::path& file_name, std::string date);

    std::vector<std::string> indexed_paths_;  // each item's path when indexed, to notice outside changes
    std::vector<std::string> dates_;
    std::unordered_map<std::string, std::size_t> by_file_name_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_date_;
};

// The index of the process-wide `attachments`. Caller holds state_mutex.
attachment_index& shared_attachment_index();

// Empties `attachments` and every lookup kept beside it; the items' textures wait for the UI thread
// (picture_release.h). Caller holds state_mutex.
void clear_attachments();

// The date groups of `attachments`, brought up to date with the list first: call it once per frame
// or walk, then ask the returned index for each date. Caller holds state_mutex for as long as it
// uses the result.
const attachment_index& attachment_date_groups();

}  // namespace issue_reporter
