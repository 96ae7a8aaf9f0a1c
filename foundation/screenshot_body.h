#pragma once

#include "foundation/upload_stream.h"

#include <filesystem>
#include <memory>

namespace issue_reporter::stream_utils {

// A screenshot without shapes as it is uploaded: its picture laid over opaque white and encoded as
// PNG, the same picture that drawing it anew with its (no) annotations gives, made without the GL
// context and so off the UI thread. Nothing when the file is not a regular file, is no picture, or
// its header claims more pixels than a picture may have.
std::shared_ptr<default_underlying_stream> flattened_screenshot_body(const std::filesystem::path& path);

}  // namespace issue_reporter::stream_utils
