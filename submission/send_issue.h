#pragma once

#include "foundation/app_options.h"
#include "foundation/upload_stream.h"
#include "state/issue_window.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace issue_reporter {

// The body of the send worker: creates the feedback entry on the service, uploads each stream to
// the address the service returns for it while publishing the progress, switches the window to the
// issue-created page, moves the uploaded captures into "sent" and rescans the capture folder.
// `paths` and `streams` are the included attachments, in list order, one stream per path; an empty
// stream stands for the file at its path, whose body the worker makes when its upload starts
// (upload_bodies.h). Writes `game_id` of the options copy. Runs on a thread of its own; nothing
// escapes it.
void send_issue(issue_window* ui, app_options& options, const std::vector<std::filesystem::path>& paths,
                std::vector<std::shared_ptr<stream_utils::default_underlying_stream>> streams);

}  // namespace issue_reporter
