#pragma once

#include "foundation/upload_stream.h"
#include "platform/regular_file.h"
#include "state/issue_window.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {

// What the tester is told about an upload body that cannot be had (a file that vanished, cannot be
// opened, is no regular file, or a screenshot that cannot be drawn): a line on the error stream and
// the hint on the create-issue page, both naming the file.
std::string unreadable_body_line(const std::filesystem::path& path);
std::string unreadable_body_hint(const std::filesystem::path& path);

// The first step of the send worker: whether every body that the send action left empty can be
// made from its file (a regular file that opens, and for a screenshot a header that names a picture
// that may be decoded). Each file is looked at and closed again, so that the number of files is no
// limit. When one cannot be had, no request is made: the error line is written, the create-issue page
// comes back with the hint naming that file as an error and everything the tester entered kept, and
// the result is false.
bool check_file_bodies(issue_window* ui, const std::vector<std::filesystem::path>& paths,
                       const std::vector<std::shared_ptr<stream_utils::default_underlying_stream>>& streams);

// One attachment's body, made when its upload starts and let go when it ends.
struct upload_body {
    std::shared_ptr<stream_utils::default_underlying_stream> stream;  // nothing when it cannot be had
    // The file as it was when the body was taken from it: only that file counts as sent.
    std::optional<platform::file_identity> source;
};

// The body of the file at `path`. A screenshot the send action drew with its shapes is encoded, any
// other body it gave used as it is; for an empty one the file is read now: a screenshot laid over
// white and encoded, any other file opened to be streamed from disk during its upload.
upload_body open_upload_body(const std::filesystem::path& path,
                             const std::shared_ptr<stream_utils::default_underlying_stream>& given);

}  // namespace issue_reporter
