#pragma once

#include "foundation/upload_stream.h"
#include "state/issue_window.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace issue_reporter {

// What the tester is told about an upload body that cannot be had (a file that vanished, cannot be
// opened, is no regular file, or a screenshot that cannot be drawn): a line on the error stream and
// the hint on the create-issue page, both naming the file.
std::string unreadable_body_line(const std::filesystem::path& path);
std::string unreadable_body_hint(const std::filesystem::path& path);

// The first step of the send worker: every body that the send action left empty is made from its
// file here, a screenshot laid over white and encoded, any other file opened to be streamed from
// disk during its upload; a screenshot the send action drew with its shapes is encoded. When one
// cannot be had, no request is made: the error line is written, the create-issue page comes back
// with the hint naming that file as an error and everything the tester entered kept, and the result
// is false.
bool open_file_bodies(issue_window* ui, const std::vector<std::filesystem::path>& paths,
                      std::vector<std::shared_ptr<stream_utils::default_underlying_stream>>& streams);

}  // namespace issue_reporter
