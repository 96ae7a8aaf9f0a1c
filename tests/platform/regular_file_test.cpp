#include "platform/regular_file.h"

#include "tests/support/stuck_open_guard.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using issue_reporter::platform::open_regular_file;
using issue_reporter::platform::regular_file_identity;
namespace fs = std::filesystem;

TEST(open_regular_file, gives_a_capture_with_its_size_and_reads_from_its_start) {
    test_support::temp_folder folder;
    const fs::path file = folder.write("game-20250107T231500Z.log", "level loaded\n");
    fs::create_symlink(file, folder.path() / "latest.log");

    for (const fs::path& path : {file, folder.path() / "latest.log"}) {
        SCOPED_TRACE(path);
        auto opened = open_regular_file(path);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->size, 13U);
        char bytes[32] = {};
        EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, opened->file.get()), 13U);
        EXPECT_EQ(std::string(bytes), "level loaded\n");
    }
}

// Entries with a capture's name that are no regular file are refused without ever waiting in the
// open: a pipe nobody writes to would otherwise hold the caller until a writer comes.
TEST(open_regular_file, refuses_pipes_devices_folders_and_missing_entries_at_once) {
    test_support::temp_folder folder;
    test_support::stuck_open_guard pipe(folder.path() / "shot-20250107T231500Z.png");
    ASSERT_TRUE(pipe.made());
    fs::create_symlink("/dev/zero", folder.path() / "zero.log");
    fs::create_directory(folder.path() / "folder.webm");
    fs::create_symlink(folder.path() / "nowhere.log", folder.path() / "dangling.log");

    const std::vector<fs::path> refused = {pipe.path(), folder.path() / "zero.log", folder.path() / "folder.webm",
                                           folder.path() / "dangling.log", folder.path() / "missing.png"};
    for (const fs::path& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(open_regular_file(path).has_value());
    }
    EXPECT_FALSE(pipe.had_to_release());
}


// The file a capture's name leads to now against the one that was opened: another file renamed over
// it, or the same file written to later, even to the same size, is not the one that was read.
TEST(regular_file_identity, tells_the_opened_file_from_what_later_took_its_place) {
    test_support::temp_folder folder;
    struct row {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool same;
    };
    const std::vector<row> rows = {
        {"left alone", [](const fs::path&) {}, true},
        {"another file of the same size renamed over it",
         [&](const fs::path& path) { fs::rename(folder.write("other", "second"), path); }, false},
        {"rewritten in place to the same size later",
         [](const fs::path& path) {
             const auto written = fs::last_write_time(path);
             std::ofstream(path, std::ios::binary | std::ios::in) << "SECOND";
             fs::last_write_time(path, written + std::chrono::seconds(1));
         },
         false},
        {"grown", [](const fs::path& path) { std::ofstream(path, std::ios::app) << "+"; }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path path = folder.write("clip.webm", "first!");
        const auto opened = open_regular_file(path);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(regular_file_identity(path), opened->identity);
        r.change(path);
        EXPECT_EQ(regular_file_identity(path) == opened->identity, r.same);
    }
    fs::create_directory(folder.path() / "folder.webm");
    EXPECT_FALSE(regular_file_identity(folder.path() / "folder.webm").has_value());
    EXPECT_FALSE(regular_file_identity(folder.path() / "missing.webm").has_value());
}

}  // namespace
