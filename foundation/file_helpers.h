#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {

// The files that can go with an issue: screenshots, logs and recordings.
inline const std::vector<std::string> capture_extensions = {".png", ".log", ".webm", ".h264"};

// The user's home folder (HOME, read whole), or an empty path when it is not set.
std::filesystem::path home_directory();

// Whether the path's extension equals one of the entries (each written with its dot), ignoring
// ASCII letter case.
bool has_extension(const std::filesystem::path& path, const std::vector<std::string>& extensions);

// Every capture file under the folder, recursively, in walk order. Nothing when the folder does not
// exist; other file-system failures are thrown as std::filesystem::filesystem_error.
std::optional<std::vector<std::filesystem::path>> scan_issue_files(const char* folder);

// Opens the address in the user's default browser; the outcome is not reported.
void open_url(const char* address);

}  // namespace issue_reporter
