#include "app/application.h"

#include "foundation/file_helpers.h"
#include "foundation/logger.h"

#include <filesystem>
#include <system_error>

// The log folder under the home folder and the process-wide logger.

namespace issue_reporter {

void application::init_log_file() {
    namespace fs = std::filesystem;
    const fs::path folder = home_directory() / ".lumivane" / "log" / "issue_reporter";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw fs::filesystem_error("create_directories", folder, error);
    }
    // The file sink stays unopened: nothing writes records, so a file per start would stay empty.
    configure_logger();
}

}  // namespace issue_reporter
