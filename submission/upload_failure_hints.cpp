/*
 * Builds the hints shown after failed uploads; both start from the count phrase that how_many
 * picks from failed and total.
 */
#include "submission/upload_failure_hints.h"

namespace issue_reporter {

namespace {

// "1 of 3 files", "2 of 3 files", "None of the 3 files", "The file".
std::string how_many(std::size_t failed, std::size_t total) {
    // A single file is named alone, so 1 of 1 reads "The file could not be uploaded."
    if (total == 1) {
        return "The file";
    }
    if (failed == total) {
        return "None of the " + std::to_string(total) + " files";
    }
    return std::to_string(failed) + " of " + std::to_string(total) + " files";
}

}  // namespace

std::string failed_uploads_hint(std::size_t failed, std::size_t total, bool failed_ones_stay) {
    const bool none = failed == total;
    // When all of several files failed, "None of the 3 files" already negates, so the verb stays
    // positive: "could be uploaded."
    std::string hint = how_many(failed, total) + (none && total > 1 ? " could be uploaded." : " could not be uploaded.");
    if (failed_ones_stay) {
        hint += failed == 1 ? " It stays" : " They stay";
        hint += " in the capture folder, to be sent again.";
    }
    return hint;
}

std::string failed_uploads_and_moves_hint(std::size_t failed, std::size_t total) {
    return how_many(failed, total) + " could not be uploaded, and the sent ones could not be moved to the sent folder.";
}

}  // namespace issue_reporter
