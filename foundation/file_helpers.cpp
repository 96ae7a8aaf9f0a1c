/*
 * Finds and filters the files that go with an issue. home_directory reads HOME through the
 * platform layer, has_extension compares a path's last extension against a list without regard to
 * ASCII case, and scan_issue_files walks a folder tree with it to collect capture files. open_url
 * hands an address to the platform's browser launcher.
 */
#include "foundation/file_helpers.h"

#include "platform/environment.h"
#include "platform/shell.h"

#include <cctype>
#include <exception>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
        // values, which it does not accept.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

fs::path home_directory() {
    try {
        const auto home = platform::environment_value("HOME");
        if (!home || home->empty()) {
            return {};
        }
        return fs::path(*home);
    } catch (const std::exception&) {
        return {};
    }
}

bool has_extension(const fs::path& path, const std::vector<std::string>& extensions) {
    // extension() keeps the dot and only the last suffix: "shot.tar.PNG" gives ".PNG", which
    // lowers to ".png" and matches.
    const std::u8string utf8 = path.extension().u8string();
    const std::string extension = lower_ascii(std::string(utf8.begin(), utf8.end()));
    for (const std::string& entry : extensions) {
        if (lower_ascii(entry) == extension) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<fs::path>> scan_issue_files(const char* folder) {
    const fs::path root(folder);
    if (!fs::exists(root)) {
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // The filter runs on the name first, so a folder named like "logs.log" passes here and is
        // dropped only by the is_directory check below.
        if (!has_extension(entry.path().filename(), capture_extensions)) {
            continue;
        }
        // A file that vanished since the listing counts as not being a folder.
        std::error_code error;
        const bool is_folder = fs::is_directory(entry.path(), error);
        // Any other error stops the scan by throwing, as the recursive iterator itself does on
        // failure.
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("is_directory", entry.path(), error);
        }
        if (!is_folder) {
            files.push_back(entry.path());
        }
    }
    return files;
}

void open_url(const char* address) {
    platform::open_in_browser(address);
}

}  // namespace issue_reporter
