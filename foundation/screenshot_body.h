#pragma once

#include "foundation/upload_stream.h"
#include "platform/regular_file.h"

#include <memory>

namespace issue_reporter::stream_utils {

// Whether the opened screenshot's header names a picture that may be decoded (picture_limits.h);
// the file is left where it was.
bool screenshot_header_allowed(const platform::opened_file& opened);

// A screenshot without shapes as it is uploaded: its picture laid over opaque white and encoded as
// PNG, the same picture that drawing it anew with its (no) annotations gives, made without the GL
// context and so off the UI thread. Reads the opened file and closes it. Nothing when the file is no
// picture or its header claims more pixels than a picture may have.
std::shared_ptr<default_underlying_stream> flattened_screenshot_body(platform::opened_file opened);

}  // namespace issue_reporter::stream_utils
