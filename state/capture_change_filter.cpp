#include "state/capture_change_filter.h"

#include "foundation/file_helpers.h"

#include <exception>
#include <filesystem>

namespace issue_reporter {

bool capture_change_filter::can_alter_the_list(const platform::folder_change& change) const {
    if (change.any_name || change.folder) {
        return true;
    }
    try {
        return has_extension(std::filesystem::path(change.name), capture_extensions);
    } catch (const std::exception&) {
        return true;  // a name the test cannot read is left to the scan
    }
}

}  // namespace issue_reporter
