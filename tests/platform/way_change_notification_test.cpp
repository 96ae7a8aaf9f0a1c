/*
 * Tests open_way_change_notification, whose handle is signalled when something changes on the
 * chain of folders and links leading to a path, but not inside the folder the path ends at. Each
 * row builds a fresh builds_layout, opens a handle, makes its change and then polls with
 * signalled. signalled waits zero time and re-arms the handle, so one change reads as exactly one
 * report. Further tests cover a link that loops, a relative path, and the optional shortfall text
 * that tells why a way could not be watched in full.
 */
#include "platform/folder_changes.h"

#include "tests/support/link_repoint.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watch_limit.h"
#include "tests/support/working_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

// The watch of the way to a path: which changes on the way signal it, and which do not.

namespace {

using namespace issue_reporter::platform;
namespace fs = std::filesystem;

// A game's folder with its captures, two builds, and links to them: "current" to a build by a
// relative target, "latest" by an absolute one, and "chain" to "current".
struct builds_layout {
    test_support::temp_folder root;
    fs::path at(const std::string& relative) const { return root.path() / relative; }

    builds_layout() {
        for (const char* folder : {"game/captures", "builds/one/captures", "builds/two/captures"}) {
            fs::create_directories(at(folder));
        }
        // current is relative, so its target is resolved against the root; latest holds an
        // absolute path; chain reaches builds/one through current.
        fs::create_directory_symlink("builds/one", at("current"));
        fs::create_directory_symlink(at("builds/two"), at("latest"));
        fs::create_directory_symlink("current", at("chain"));
    }
};

// Whether a change since the last look signals the way; the look clears it.
bool signalled(change_handle way) {
    const std::array<change_handle, 1> handles{way};
    // A timeout of 0 only polls; a result of 0 names the single handle as signalled, and any other
    // result means it is not.
    const bool result = wait_for_change_notifications(handles, 0) == 0;
    // The handle is re-armed after every look, signalled or not, so the next look sees only
    // changes made after this one.
    rearm_change_notification(way);
    return result;
}

TEST(way_change_notification, a_change_of_an_entry_on_the_way_signals_and_one_beside_or_below_it_does_not) {
    struct row {
        const char* what;
        const char* path;  // in the layout
        std::function<void(const builds_layout&)> change;
        bool signals;
    };
    const std::vector<row> rows = {
        {"a folder above renamed away", "game/captures",
         [](const builds_layout& l) { fs::rename(l.at("game"), l.at("game-old")); }, true},
        {"a folder above removed", "game/captures", [](const builds_layout& l) { fs::remove_all(l.at("game")); },
         true},
        {"the folder itself renamed away", "game/captures",
         [](const builds_layout& l) { fs::rename(l.at("game/captures"), l.at("game/old")); }, true},
        {"a link on the way re-pointed", "current/captures",
         [](const builds_layout& l) { test_support::repoint_link(l.at("current"), "builds/two"); }, true},
        {"a link on the way replaced by a folder", "current/captures",
         [](const builds_layout& l) {
             // Removing the link leaves its target folder in place; only the entry on the way
             // changes from link to folder.
             fs::remove(l.at("current"));
             fs::create_directory(l.at("current"));
         }, true},
        {"a folder on a relative link's way renamed", "current/captures",
         [](const builds_layout& l) { fs::rename(l.at("builds/one"), l.at("builds/one-old")); }, true},
        {"a folder on an absolute link's way renamed", "latest/captures",
         [](const builds_layout& l) { fs::rename(l.at("builds/two"), l.at("builds/two-old")); }, true},
        {"the last link of a chain re-pointed", "chain/captures",
         [](const builds_layout& l) { test_support::repoint_link(l.at("current"), "builds/two"); }, true},
        {"a folder on the way through \"..\" renamed", "game/../builds/one/captures",
         [](const builds_layout& l) { fs::rename(l.at("builds/one"), l.at("builds/one-old")); }, true},
        {"the missing name made where the way stops", "game/missing/captures",
         [](const builds_layout& l) { fs::create_directory(l.at("game/missing")); }, true},
        {"files and folders beside the way", "game/captures",
         [](const builds_layout& l) {
             // None of these lies on the way to game/captures: a new file and folder beside
             // captures, and a top-level folder that the way never passes through.
             std::ofstream(l.at("game/shader.cache")) << "x";
             fs::create_directory(l.at("game/saves"));
             fs::rename(l.at("builds"), l.at("builds-old"));
         }, false},
        {"captures inside the folder the path leads to", "current/captures",
         [](const builds_layout& l) {
             // Entries made inside captures lie below the end of the way and must not signal it.
             std::ofstream(l.at("builds/one/captures/shot.png")) << "png";
             fs::create_directory(l.at("builds/one/captures/temp"));
         }, false},
        {"another build beside the one a link leads to", "current/captures",
         [](const builds_layout& l) { fs::rename(l.at("builds/two"), l.at("builds/two-old")); }, false},
    };
    // Each row gets its own layout, so one row's renames never affect the next row.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const builds_layout layout;
        const change_handle way = open_way_change_notification(layout.at(r.path).string());
        ASSERT_NE(way, invalid_change_handle());
        EXPECT_FALSE(signalled(way));
        r.change(layout);
        EXPECT_EQ(signalled(way), r.signals);
        EXPECT_FALSE(signalled(way)) << "one report for the change";
        close_change_notification(way);
    }
}

TEST(way_change_notification, a_link_that_leads_round_in_a_circle_is_watched_up_to_a_bound) {
    const builds_layout layout;
    // loop points at itself, so resolving loop/captures never ends; opening still succeeds and
    // watches the way up to a bound.
    fs::create_directory_symlink("loop", layout.at("loop"));
    const change_handle way = open_way_change_notification(layout.at("loop/captures").string());
    ASSERT_NE(way, invalid_change_handle());
    EXPECT_FALSE(signalled(way));
    // Re-pointing the link out of the circle is a change on the watched part of the way.
    test_support::repoint_link(layout.at("loop"), "game");
    EXPECT_TRUE(signalled(way));
    close_change_notification(way);
}

TEST(way_change_notification, a_relative_path_is_watched_from_the_working_folder) {
    const builds_layout layout;
    // With game as the working folder, the relative path captures names game/captures.
    const test_support::working_folder inside(layout.at("game"));
    const change_handle way = open_way_change_notification("captures");
    ASSERT_NE(way, invalid_change_handle());
    // The working folder's own name is no step of a relative way.
    fs::rename(layout.at("game"), layout.at("game-moved"));
    EXPECT_FALSE(signalled(way));
    // Renaming captures itself is a step of the way and signals, even after game has moved.
    fs::rename(layout.at("game-moved/captures"), layout.at("game-moved/old"));
    EXPECT_TRUE(signalled(way));
    close_change_notification(way);
}

TEST(way_change_notification, a_way_comes_short_only_where_a_folder_on_it_cannot_be_watched) {
    const builds_layout layout;
    // notes is a file, so game/notes/captures runs into a non-folder; the table expects no
    // shortfall for that way either.
    std::ofstream(layout.at("game/notes")) << "x";
    struct row {
        const char* path;
        std::string shortfall;
    };
    const std::vector<row> rows = {
        {"game/captures", ""},
        {"current/captures", ""},
        {"game/missing/captures", ""},  // watched up to the missing name, which it waits for
        {"game/notes/captures", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        // Seeded with text, so the check shows that the call empties it when the whole way can be
        // watched.
        std::string shortfall = "not told";
        const change_handle way = open_way_change_notification(layout.at(r.path).string(), &shortfall);
        ASSERT_NE(way, invalid_change_handle());
        EXPECT_EQ(shortfall, r.shortfall);
        close_change_notification(way);
    }

    // An empty result means the test can set a watch limit of its own; otherwise the result holds
    // the reason to skip.
    const std::string no_limit = test_support::watch_limit_of_our_own();
    if (!no_limit.empty()) {
        GTEST_SKIP() << no_limit;
    }
    // Leaving room for only two more watches makes the way through current run out of watches
    // before it is fully covered.
    ASSERT_TRUE(test_support::limit_watches(test_support::watches_in_use() + 2));
    std::string shortfall;
    const change_handle way = open_way_change_notification(layout.at("current/captures").string(), &shortfall);
    ASSERT_NE(way, invalid_change_handle());
    EXPECT_EQ(shortfall, "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)");
    close_change_notification(way);
}

}  // namespace
