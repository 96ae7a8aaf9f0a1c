/*
 * Checks which changes of the capture folder capture_change_filter lets through. The first test
 * feeds it one folder_change at a time from a table of names and flags. The second test watches a
 * real temporary folder with the filter as the notification's predicate and applies each change.
 * It compares whether the watch was signalled with the row's expected value and with whether
 * scan_capture_folder's sorted list changed. Signalling more often than the scan differs is
 * allowed, but any change to the list without a signal fails. Each row's setup runs before the
 * watch is opened, so the watch never reports it.
 */
#include "state/capture_change_filter.h"
#include "state/capture_rescan.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

// Which changes of the capture folder cost a rescan: never fewer than the scan would show.

namespace {

namespace fs = std::filesystem;
using issue_reporter::capture_change_filter;
using issue_reporter::platform::folder_change;

TEST(capture_change_filter, a_capture_name_in_any_case_a_folder_or_an_unknown_change_can_alter_the_list) {
    struct row {
        folder_change change;
        bool can_alter;
    };
    // Extensions match in any case, and a folder flag makes the change count whatever its name. A
    // known extension followed by more text (".part", "~") does not count. A name with no stem,
    // such as ".png", does not count either.
    const row rows[] = {
        {{"shot.png"}, true},
        {{"SHOT.PNG"}, true},
        {{"game.Log"}, true},
        {{"clip.WEBM"}, true},
        {{"clip.h264"}, true},
        {{"level-3", true}, true},  // a folder moved in may hold captures
        {{"old.png", true}, true},
        {{"", false, true}, true},  // the folder itself went, or changes were dropped
        {{"notes.txt"}, false},
        {{"clip.webm.part"}, false},
        {{".png"}, false},  // a name that is all extension has none
        {{"png"}, false},
        {{"shader-cache"}, false},
        {{"shot.png~"}, false},
    };
    for (const row& r : rows) {
        // The folder suffix tells apart rows that share a name but differ in their flags.
        SCOPED_TRACE(std::string(r.change.name) + (r.change.folder ? " (folder)" : ""));
        // Each row gets a default-constructed filter, so no row can depend on an earlier one.
        EXPECT_EQ(capture_change_filter{}.can_alter_the_list(r.change), r.can_alter);
    }
}

// Sorting makes the comparison blind to walk order, so only a real difference in the listed paths
// counts.
std::vector<fs::path> scanned(const fs::path& folder) {
    std::vector<fs::path> files = issue_reporter::scan_capture_folder(folder.string()).files;
    std::sort(files.begin(), files.end());
    return files;
}

// The real watch of the folder with the filter, against the scan: whenever a change makes the scan
// list something else, the watch is signalled.
TEST(capture_change_filter, every_change_the_scan_would_show_signals_a_watch_and_a_game_s_own_files_do_not) {
    // before prepares the folders while no watch is open; change runs under the watch; signals is
    // what the filter must decide for the changes it produces.
    struct row {
        const char* what;
        std::function<void(const fs::path& captures, const fs::path& outside)> before;
        std::function<void(const fs::path& captures, const fs::path& outside)> change;
        bool signals;
    };
    const auto nothing = [](const fs::path&, const fs::path&) {};
    const std::vector<row> rows = {
        {"a screenshot made", nothing, [](const fs::path& c, const fs::path&) { std::ofstream(c / "b.png") << "png"; },
         true},
        {"a log named in capitals", nothing,
         [](const fs::path& c, const fs::path&) { std::ofstream(c / "GAME.LOG") << "log"; }, true},
        {"a recording renamed from its part file",
         [](const fs::path& c, const fs::path&) { std::ofstream(c / "clip.webm.part") << "webm"; },
         [](const fs::path& c, const fs::path&) { fs::rename(c / "clip.webm.part", c / "clip.webm"); }, true},
        {"a capture removed", nothing, [](const fs::path& c, const fs::path&) { fs::remove(c / "a.png"); }, true},
        {"a folder of captures moved in",
         [](const fs::path&, const fs::path& o) {
             // The capture sits two levels down outside the watched folder, so only the move of
             // the top folder brings it in.
             fs::create_directories(o / "level" / "deeper");
             std::ofstream(o / "level" / "deeper" / "x.png") << "png";
         },
         [](const fs::path& c, const fs::path& o) { fs::rename(o / "level", c / "level"); }, true},
        {"a link named like a capture", nothing,
         [](const fs::path& c, const fs::path& o) {
             // The link's target lives outside the capture folder; only the link's name makes it a
             // capture.
             std::ofstream(o / "target") << "png";
             fs::create_symlink(o / "target", c / "linked.png");
         },
         true},
        {"an empty folder made", nothing, [](const fs::path& c, const fs::path&) { fs::create_directory(c / "empty"); },
         true},
        {"a cache file made, written and removed", nothing,
         [](const fs::path& c, const fs::path&) {
             // The file is created and removed within one step, and its name is not a capture's,
             // so neither the watch nor the scan sees a difference.
             std::ofstream(c / "shader.cache") << "bytes";
             fs::remove(c / "shader.cache");
         },
         false},
        {"a settings file written beside and renamed over",
         [](const fs::path& c, const fs::path&) { std::ofstream(c / "settings.ini") << "a=1"; },
         [](const fs::path& c, const fs::path&) {
             // Both names are non-capture names, so a whole replace-by-rename cycle stays silent.
             std::ofstream(c / "settings.ini.new") << "a=2";
             fs::rename(c / "settings.ini.new", c / "settings.ini");
         },
         false},
        {"a capture that only grows", nothing,
         [](const fs::path& c, const fs::path&) { std::ofstream(c / "a.png", std::ios::app) << "more"; }, false},
        {"a link to a folder of captures", nothing,
         [](const fs::path& c, const fs::path& o) {
             // Expected not to signal, so the scan must not list y.png through the link either, or
             // the scan comparison below fails.
             fs::create_directories(o / "shots");
             std::ofstream(o / "shots" / "y.png") << "png";
             fs::create_directory_symlink(o / "shots", c / "shots");
         },
         false},
        {"a file named only .png", nothing, [](const fs::path& c, const fs::path&) { std::ofstream(c / ".png"); },
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh root for each row keeps both folders side by side, so renames from outside move
        // within one root and nothing carries between rows.
        test_support::temp_folder root;
        const fs::path captures = root.path() / "caps";
        const fs::path outside = root.path() / "outside";
        fs::create_directories(captures);
        fs::create_directories(outside);
        // Every row starts with a.png, which the removal and append rows act on.
        std::ofstream(captures / "a.png") << "png";
        r.before(captures, outside);
        // The wait takes a set of handles; with one handle, a result of 0 means this watch was
        // signalled.
        const std::array<issue_reporter::platform::change_handle, 1> watch = {
            issue_reporter::platform::open_change_notification(captures.string(), [](const folder_change& change) {
                return capture_change_filter{}.can_alter_the_list(change);
            })};
        const std::vector<fs::path> before = scanned(captures);

        r.change(captures, outside);
        // The changes are queued once the calls that made them returned: no wait is needed.
        const bool signalled = issue_reporter::platform::wait_for_change_notifications(watch, 0) == 0;
        EXPECT_EQ(signalled, r.signals);
        // The one-sided rule: a signal without a difference is tolerated, a difference without a
        // signal is not.
        if (scanned(captures) != before) {
            EXPECT_TRUE(signalled) << "the scan lists something else";
        }
        // Closed before root goes out of scope and deletes the watched folder.
        issue_reporter::platform::close_change_notification(watch[0]);
    }
}

}  // namespace
