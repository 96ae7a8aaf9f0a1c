#pragma once

#include <string>

namespace issue_reporter {

// The Content-Type of an upload, by the extension of the file name the service answered with
// (case-insensitive): "image/png", "text/plain" for logs and text, the two video types, else
// "application/octet-stream".
std::string upload_content_type(const std::string& file_name);

}  // namespace issue_reporter
