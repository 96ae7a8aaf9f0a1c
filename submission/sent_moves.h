#pragma once

#include "platform/regular_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {

// A file whose upload the service accepted, and the file as it was when its body was taken.
struct sent_file {
    std::filesystem::path path;
    std::optional<platform::file_identity> uploaded;
};

// After a send: moves each sent attachment, except logs and files already in a "sent" folder, into
// the "sent" subfolder of the folder that holds it. Only the file that went out moves: a file
// replaced or written to since its body was taken holds content that was never sent and stays, to
// be sent again. The capture folder's own "sent" folder is made when missing; other "sent"
// subfolders are not, and a file without one stays where it is. Takes state_mutex for the visit of
// `attachments`. Each move that fails is told on the error stream with the file and the reason, and
// makes the result false, as does a capture-folder "sent" folder that cannot be made (nothing moves
// then).
bool move_sent_files(const std::string& issue_dir, const std::vector<sent_file>& sent);

}  // namespace issue_reporter
