/*
 * Checks the capture-folder helpers. has_extension matches a path's extension, dot included,
 * against a list while ignoring ASCII case. scan_issue_files walks a folder tree and keeps the
 * files whose extension is listed; it gives no value for a missing folder and throws for a plain
 * file. home_directory reads HOME, and open_url passes an address to the xdg-open found on PATH.
 * The HOME fixture saves the variable before each test and restores it afterwards.
 */
#include "foundation/file_helpers.h"

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using issue_reporter::has_extension;
using issue_reporter::scan_issue_files;

TEST(has_extension, compares_extensions_without_ascii_case) {
    struct row {
        const char* path;
        std::vector<std::string> list;
        bool expected;
    };
    // A file named only ".png" has no extension as std::filesystem splits it. "README" has an
    // empty extension, which matches the entry "".
    const std::vector<row> rows = {
        {"shot.png", {".png"}, true},
        {"shot.PNG", {".png"}, true},
        {"IMAGE.PNG", {".PnG"}, true},
        {"clip.webm.part", {".webm"}, false},
        {".png", {".png"}, false},  // a leading dot alone is no extension
        {"name.", {"."}, true},
        {"shot.png", {"png"}, false},  // entries carry their dot
        {"README", {""}, true},
        {"shot.png", {}, false},
        {"caf\xC3\x89.\xC3\x89", {".\xC3\xA9"}, false},  // non-ASCII letters are compared byte for byte
        {"dir.d/video.h264", {".png", ".log", ".webm", ".h264"}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(has_extension(fs::path(r.path), r.list), r.expected);
    }
}

// The scan order is not fixed, so results are compared as sets.
std::set<fs::path> as_set(const std::vector<fs::path>& paths) { return {paths.begin(), paths.end()}; }

TEST(scan_issue_files, lists_captures_recursively_including_temp_and_sent) {
    test_support::temp_folder captures;
    captures.write("a.png");
    captures.write("B.PNG");
    captures.write("notes.txt");
    captures.write("game.log");
    captures.write("temp/rec.webm");
    captures.write("sent/old.png");
    // A folder whose name ends in ".log" is entered, not listed; only the .h264 file inside it is
    // expected.
    captures.write("old.log/inside.h264");
    // The hidden name ".png" and the trailing ".part" leave these two out, like notes.txt.
    captures.write("only/.png");
    captures.write("clip.webm.part");
    const auto found = scan_issue_files(captures.path().c_str());
    ASSERT_TRUE(found.has_value());
    const fs::path root = captures.path();
    EXPECT_EQ(as_set(*found), (std::set<fs::path>{root / "a.png", root / "B.PNG", root / "game.log",
                                                  root / "temp/rec.webm", root / "sent/old.png",
                                                  root / "old.log/inside.h264"}));
}

TEST(scan_issue_files, empty_missing_and_file_folders) {
    test_support::temp_folder captures;
    const auto empty = scan_issue_files(captures.path().c_str());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // A missing folder yields no value, while a regular file given in place of a folder makes the
    // scan throw.
    EXPECT_FALSE(scan_issue_files((captures.path() / "missing").c_str()).has_value());

    const fs::path file = captures.write("plain.png");
    EXPECT_THROW(scan_issue_files(file.c_str()), fs::filesystem_error);
}

class home_folder : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) {
            saved_ = home;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("HOME", saved_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    // Stays empty when HOME was unset at set-up, so TearDown unsets it again instead of setting an
    // empty value.
    std::optional<std::string> saved_;
};

TEST_F(home_folder, is_home_read_whole_or_empty_when_unset) {
    unsetenv("HOME");
    EXPECT_EQ(issue_reporter::home_directory(), fs::path());
    setenv("HOME", "", 1);
    EXPECT_EQ(issue_reporter::home_directory(), fs::path());
    // A 305-character value must come back whole, not cut at some length.
    const std::string long_home = "/tmp/" + std::string(300, 'h');
    setenv("HOME", long_home.c_str(), 1);
    EXPECT_EQ(issue_reporter::home_directory(), fs::path(long_home));
}

TEST(open_url, hands_the_address_to_xdg_open_as_one_argument) {
    test_support::temp_folder place;
    const fs::path record = place.path() / "arguments";
    // A recording stand-in for xdg-open, first on PATH.
    const fs::path opener = place.write("bin/xdg-open",
                                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                            record.string() + "'; done\n");
    // owner_all gives the script execute permission so the PATH lookup can run it.
    fs::permissions(opener, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    // The recording script's folder goes first on PATH so it is found before any other xdg-open;
    // PATH is restored right after the call.
    setenv("PATH", (place.path() / "bin").string().append(":").append(old_path).c_str(), 1);
    // Holds a space, a shell substitution, ampersands and both quote kinds. The script writes each
    // argument on its own line, so one line equal to the address proves it arrived as a single
    // unchanged argument.
    const std::string address = "http://127.0.0.1/a b?x=1&y=$(touch /tmp/pwned);'\"";
    issue_reporter::open_url(address.c_str());
    setenv("PATH", old_path.c_str(), 1);

    std::string recorded;
    // Polled because the opener may still be running after open_url returns.
    ASSERT_TRUE(test_support::wait_until([&] {
        std::ifstream in(record);
        recorded.assign(std::istreambuf_iterator<char>(in), {});
        return !recorded.empty();
    }));
    EXPECT_EQ(recorded, address + "\n");
}

}  // namespace
