/*
 * Maps an upload's file name to a Content-Type by walking a fixed table of extension lists,
 * falling back to a generic binary type.
 */
#include "submission/upload_content_type.h"

#include "foundation/file_helpers.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace issue_reporter {

std::string upload_content_type(const std::string& file_name) {
    static const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{".png"}, "image/png"},
        {{".log", ".txt"}, "text/plain"},
        {{".webm"}, "video/webm"},
        {{".h264"}, "video/h264"},
    };
    const std::filesystem::path path(file_name);
    // Rows are tried in order, and the first whose list holds the name's extension gives the type.
    for (const auto& [extensions, type] : table) {
        if (has_extension(path, extensions)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace issue_reporter
