#include "submission/sent_moves.h"

#include "foundation/file_helpers.h"
#include "state/shared_state.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

bool lies_in_sent_folder(const fs::path& path) { return path.parent_path().filename().u8string() == u8"sent"; }

}  // namespace

bool move_sent_files(const std::string& issue_dir, const std::vector<fs::path>& uploaded) {
    const fs::path sent_folder(issue_dir + "/sent");
    std::error_code error;
    fs::create_directories(sent_folder, error);
    if (error) {
        std::fprintf(stderr, "Could not make the folder %s: %s\n", sent_folder.c_str(), error.message().c_str());
        return false;
    }

    std::lock_guard lock(state_mutex);
    for (const attachment_item& item : attachments) {
        try {
            // Only what went out moves: a capture that arrived during the send stays to be sent.
            const bool was_uploaded = std::find(uploaded.begin(), uploaded.end(), item.path) != uploaded.end();
            if (!item.included || !was_uploaded || has_extension(item.path, {".log"}) ||
                lies_in_sent_folder(item.path)) {
                continue;
            }
            const fs::path folder = item.path.parent_path();
            fs::rename(item.path, folder / "sent" / item.path.filename());
        } catch (const std::exception&) {
            // The file stays where it is; the others still move.
        }
    }
    return true;
}

}  // namespace issue_reporter
