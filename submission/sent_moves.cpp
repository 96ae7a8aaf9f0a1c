/*
 * Moves the attachments that went out in a send into a "sent" folder beside them. move_sent_files
 * makes the capture folder's "sent" folder, indexes the sent files by path, then walks the shared
 * attachment list under state_mutex and renames only files whose current identity still matches
 * the one taken for the upload. Failures are gathered during the walk and printed after the lock
 * is released.
 */
#include "submission/sent_moves.h"

#include "foundation/file_helpers.h"
#include "state/shared_state.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

// True when the parent folder is named exactly "sent", as for "captures/sent/a.png".
bool lies_in_sent_folder(const fs::path& path) { return path.parent_path().filename().u8string() == u8"sent"; }

struct failed_move {
    fs::path path;
    std::string reason;
};

}  // namespace

bool move_sent_files(const std::string& issue_dir, const std::vector<sent_file>& sent) {
    const fs::path sent_folder(issue_dir + "/sent");
    std::error_code error;
    fs::create_directories(sent_folder, error);
    if (error) {
        std::fprintf(stderr, "Could not make the folder %s: %s\n", sent_folder.c_str(), error.message().c_str());
        return false;
    }

    // A send may carry many files; the list is visited under the lock.
    std::unordered_map<std::string, const sent_file*> by_path;
    for (const sent_file& file : sent) {
        // With a duplicate path, emplace keeps the first entry.
        by_path.emplace(file.path.native(), &file);
    }
    std::vector<failed_move> failed;
    {
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            // Only what went out moves: a capture that arrived during the send stays to be sent.
            const auto found = by_path.find(item.path.native());
            if (!item.included || found == by_path.end() || has_extension(item.path, {".log"}) ||
                lies_in_sent_folder(item.path)) {
                continue;
            }
            try {
                const std::optional<platform::file_identity> uploaded = found->second->uploaded;
                // A file with no recorded identity, or one replaced or rewritten since its body
                // was taken, is skipped rather than counted as failed.
                if (!uploaded || platform::regular_file_identity(item.path) != uploaded) {
                    continue;
                }
                const fs::path target_folder = item.path.parent_path() / "sent";
                // A missing "sent" folder beside the file leaves it in place without failing the
                // result.
                if (!fs::is_directory(target_folder, error)) {
                    continue;
                }
                fs::rename(item.path, target_folder / item.path.filename(), error);
                if (error) {
                    failed.push_back({item.path, error.message()});
                }
            } catch (const std::exception& exception) {
                // An exception from reading the identity or building paths counts as a failed move
                // for that file only; the walk goes on.
                failed.push_back({item.path, exception.what()});
            }
        }
    }
    // Printed outside the lock, so the window thread is not kept waiting on the error stream.
    for (const failed_move& move : failed) {
        std::fprintf(stderr, "Could not move %s to the sent folder: %s\n", move.path.c_str(), move.reason.c_str());
    }
    return failed.empty();
}

}  // namespace issue_reporter
