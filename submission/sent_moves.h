#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace issue_reporter {

// After a send: moves each uploaded attachment, except logs and files already in a "sent" folder,
// into the "sent" subfolder of the folder that holds it. The capture folder's own "sent" folder is
// made when missing; other "sent" subfolders are not, and a file that cannot be moved stays where it
// is. Takes state_mutex for the visit of `attachments`. False, with nothing moved, when the capture
// folder's "sent" folder cannot be made.
bool move_sent_files(const std::string& issue_dir, const std::vector<std::filesystem::path>& uploaded);

}  // namespace issue_reporter
