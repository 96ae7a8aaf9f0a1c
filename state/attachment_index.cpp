/*
 * Keeps lookups by file name and by display date beside the shared attachments list. sync compares
 * each indexed path with the list in order and rebuilds everything on any difference, while added
 * and moved let a merge keep the index current without a rebuild. index_item appends to every
 * structure at once, so the positions in indexed_paths_ and dates_ are the list's own indices.
 */
#include "state/attachment_index.h"

#include "foundation/time_text.h"
#include "state/picture_release.h"
#include "state/shared_state.h"

namespace issue_reporter {

void attachment_index::sync(const std::vector<attachment_item>& list) {
    // Equal sizes and equal paths at every position mean nothing changed outside; e.g. a list of 3
    // whose item 1 was replaced stops at i=1 and is rebuilt whole.
    bool matches = list.size() == indexed_paths_.size();
    for (std::size_t i = 0; matches && i < list.size(); ++i) {
        matches = list[i].path.native() == indexed_paths_[i];
    }
    if (matches) {
        return;
    }
    clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        index_item(list[i].path, list[i].path.filename(), display_date_from_file_name(list[i].path, true));
    }
}

std::optional<std::size_t> attachment_index::find(const std::filesystem::path& file_name) const {
    const auto found = by_file_name_.find(file_name.native());
    if (found == by_file_name_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void attachment_index::added(const std::filesystem::path& path, const std::filesystem::path& file_name,
                             std::string date) {
    index_item(path, file_name, std::move(date));
}

void attachment_index::moved(const std::vector<attachment_item>& list, std::size_t index) {
    // Only the path changes, since file name and date stay; without this the next sync would see a
    // different path and rebuild everything.
    indexed_paths_[index] = list[index].path.native();
}

void attachment_index::clear() {
    indexed_paths_.clear();
    dates_.clear();
    by_file_name_.clear();
    by_date_.clear();
}

const std::string& attachment_index::date_of(std::size_t index) const {
    // at throws std::out_of_range for an index past the indexed items.
    return dates_.at(index);
}

const std::vector<std::size_t>& attachment_index::items_with(const std::string& date) const {
    // A static empty vector, so a date with no items still returns a reference that outlives the
    // call.
    static const std::vector<std::size_t> none;
    const auto found = by_date_.find(date);
    return found == by_date_.end() ? none : found->second;
}

// Items are indexed in list order, so the per-date lists stay ascending and the first item of a
// file name keeps its entry.
void attachment_index::index_item(const std::filesystem::path& path, const std::filesystem::path& file_name,
                                  std::string date) {
    const std::size_t index = indexed_paths_.size();
    indexed_paths_.push_back(path.native());
    by_file_name_.emplace(file_name.native(), index);
    by_date_[date].push_back(index);
    dates_.push_back(std::move(date));
}

attachment_index& shared_attachment_index() {
    static attachment_index index;
    return index;
}

void clear_attachments() {
    for (attachment_item& item : attachments) {
        // Each texture is queued for the UI thread before its item is destroyed, so its id is not
        // lost.
        let_go_of_picture(item);
    }
    attachments.clear();
    // With both emptied, the next sync finds both sizes zero and returns at once.
    shared_attachment_index().clear();
}

const attachment_index& attachment_date_groups() {
    attachment_index& index = shared_attachment_index();
    // Synced first, so the date groups never describe a list changed since the last index.
    index.sync(attachments);
    return index;
}

}  // namespace issue_reporter
