/*
 * Checks directory_watcher, which is built from a capture folder, derives the temp and sent
 * sub-folders from it, creates and watches them in start(), then reports changes through poll().
 * Each poll returns true at most once per batch of changes that alter the names in the folder,
 * temp or sent, and false once the news is used up. It also keeps following the path given: when a
 * link is re-pointed, a folder on the way is renamed and made again, or a mount covers it, the
 * watcher moves its watches to where the path now leads. read_the_way() and follow_path() show
 * those steps one at a time. Tests drain poll() before acting, so only their own change is seen.
 */
#include "app/directory_watcher.h"

#include "tests/support/link_repoint.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watch_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using issue_reporter::directory_watcher;
namespace fs = std::filesystem;

// A backslash is not a separator here, so "caps\\" still gets "/temp" added after it. A trailing
// '/' is not doubled: "/caps/" gives "/caps/temp".
TEST(directory_watcher, sub_folders_keep_the_folder_as_given_with_one_separator) {
    struct row {
        const char* folder;
        const char* temp;
        const char* sent;
    };
    // A backslash is part of a name on this platform.
    for (const row& r : {row{"/caps", "/caps/temp", "/caps/sent"}, row{"/caps/", "/caps/temp", "/caps/sent"},
                         row{"caps\\Z", "caps\\Z/temp", "caps\\Z/sent"},
                         row{"caps\\", "caps\\/temp", "caps\\/sent"},
                         row{"/a b/caps", "/a b/caps/temp", "/a b/caps/sent"}}) {
        SCOPED_TRACE(r.folder);
        const directory_watcher watcher(r.folder);
        EXPECT_EQ(watcher.folder, r.folder);
        EXPECT_EQ(watcher.temp_folder, r.temp);
        EXPECT_EQ(watcher.sent_folder, r.sent);
        EXPECT_FALSE(watcher.started);
        // No watch is opened before start(), so the first handle is null.
        EXPECT_EQ(watcher.handles[0], nullptr);
    }
}

TEST(directory_watcher, start_creates_temp_and_sent_and_polling_before_start_reports_nothing) {
    test_support::temp_folder captures;
    directory_watcher watcher(captures.path().string());
    // Poll before start has nothing to watch and returns false.
    EXPECT_FALSE(watcher.poll());
    EXPECT_FALSE(fs::exists(captures.path() / "temp")) << "the constructor touches nothing";
    EXPECT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.started);
    EXPECT_TRUE(fs::is_directory(captures.path() / "temp"));
    EXPECT_TRUE(fs::is_directory(captures.path() / "sent"));
}

// A started watcher on a capture folder with a file in each watched folder and a deeper one, with
// the changes of start-up already reported.
struct watched_captures {
    // Members are initialized in the order they are declared: captures makes the folder, root
    // copies its path, and only then does watcher read root.
    test_support::temp_folder captures;
    fs::path root = captures.path();
    directory_watcher watcher{root.string()};

    watched_captures() {
        captures.write("old.png", "png");
        captures.write("temp/old.webm", "webm");
        captures.write("sent/old.log", "log");
        captures.write("deeper/old.png", "png");
        watcher.start();
        // Drains what start-up produced, so each test's first poll reflects only its own change.
        while (watcher.poll()) {
        }
    }
};

TEST(directory_watcher, reports_names_that_change_the_list_in_the_three_folders_once_and_nothing_else) {
    struct change {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool reported;
    };
    // Not reported: a file that only grows (its name stays the same), anything in a deeper folder,
    // a file made and removed within the batch, and a ".part" file in temp. A name in capitals and
    // a folder moved into sent are reported.
    const std::vector<change> changes = {
        {"new file in the folder", [](const fs::path& r) { std::ofstream(r / "new.png") << "x"; }, true},
        {"new file in temp", [](const fs::path& r) { std::ofstream(r / "temp" / "rec.webm") << "x"; }, true},
        {"new file in sent", [](const fs::path& r) { std::ofstream(r / "sent" / "new.png") << "x"; }, true},
        {"rename", [](const fs::path& r) { fs::rename(r / "old.png", r / "renamed.png"); }, true},
        {"delete in temp", [](const fs::path& r) { fs::remove(r / "temp" / "old.webm"); }, true},
        {"move into sent", [](const fs::path& r) { fs::rename(r / "old.png", r / "sent" / "old.png"); }, true},
        {"several at once", [](const fs::path& r) {
             std::ofstream(r / "a.png") << "x";
             std::ofstream(r / "temp" / "b.h264") << "x";
             fs::remove(r / "sent" / "old.log");
         }, true},
        {"a file that only grows", [](const fs::path& r) {
             std::ofstream(r / "temp" / "old.webm", std::ios::app) << "more frames";
         }, false},
        {"a change in a deeper folder", [](const fs::path& r) { std::ofstream(r / "deeper" / "new.png") << "x"; }, false},
        {"a capture named in capitals", [](const fs::path& r) { std::ofstream(r / "temp" / "REC.H264") << "x"; }, true},
        {"a folder moved in", [](const fs::path& r) { fs::rename(r / "deeper", r / "sent" / "deeper"); }, true},
        {"a game's cache file made and removed", [](const fs::path& r) {
             std::ofstream(r / "shader.cache") << "x";
             fs::remove(r / "shader.cache");
         }, false},
        {"a part file in temp", [](const fs::path& r) { std::ofstream(r / "temp" / "rec.webm.part") << "x"; }, false},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh capture folder for each row, so no row sees another row's changes.
        watched_captures w;
        c.make(w.root);
        EXPECT_EQ(w.watcher.poll(), c.reported);
        // However many events a row causes, they make a single report.
        EXPECT_FALSE(w.watcher.poll()) << "one report per batch of changes";
    }
}

// A change made after a poll that reported is not folded into that report; the next poll reports
// it.
TEST(directory_watcher, a_change_between_polls_is_reported_by_the_next_poll) {
    watched_captures w;
    std::ofstream(w.root / "first.png") << "x";
    EXPECT_TRUE(w.watcher.poll());
    // The frame rescans now; a capture that lands meanwhile is still waiting for the next poll.
    std::ofstream(w.root / "temp" / "second.webm") << "x";
    EXPECT_TRUE(w.watcher.poll());
    EXPECT_FALSE(w.watcher.poll());
}

// Once the capture folder itself is deleted, polling must keep returning and then settle to false.
// reset() then destroys the watcher while its folder no longer exists.
TEST(directory_watcher, a_capture_folder_removed_while_watched_ends_cleanly) {
    auto w = std::make_unique<watched_captures>();
    fs::remove_all(w->root);
    for (int frame = 0; frame < 3; ++frame) {
        w->watcher.poll();
    }
    EXPECT_FALSE(w->watcher.poll());
    w.reset();
}

TEST(directory_watcher, start_makes_temp_and_sent_inside_a_folder_with_a_backslash_in_its_name) {
    test_support::temp_folder parent;
    const fs::path captures = parent.path() / "caps\\Z";
    fs::create_directory(captures);
    directory_watcher watcher(captures.string());
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(fs::is_directory(captures / "temp"));
    EXPECT_TRUE(fs::is_directory(captures / "sent"));
    // If the backslash had been taken as a separator, start would have made a "caps" folder in the
    // parent.
    EXPECT_FALSE(fs::exists(parent.path() / "caps")) << "nothing made outside the capture folder";
    std::ofstream(captures / "temp" / "rec.webm") << "x";
    EXPECT_TRUE(watcher.poll());
}

TEST(directory_watcher, temp_and_sent_stay_watched_when_removed_and_made_again) {
    struct remake {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // Returns a change that captures the folder name by value, so the same helper serves both temp
    // and sent.
    const auto remove_and_make = [](const char* name) {
        return [name](const fs::path& r) {
            fs::remove_all(r / name);
            fs::create_directory(r / name);
        };
    };
    const std::vector<remake> remakes = {
        {"temp removed and made again", remove_and_make("temp")},
        {"sent removed and made again", remove_and_make("sent")},
        {"both, with a capture landing at once", [](const fs::path& r) {
             for (const char* name : {"temp", "sent"}) {
                 fs::remove_all(r / name);
                 fs::create_directory(r / name);
             }
             std::ofstream(r / "temp" / "early.webm") << "x";
         }},
        {"temp moved away and another made", [](const fs::path& r) {
             fs::rename(r / "temp", r / "temp-old");
             fs::create_directory(r / "temp");
         }},
    };
    for (const remake& c : remakes) {
        SCOPED_TRACE(c.what);
        watched_captures w;
        c.make(w.root);
        // Removing and making a watched folder again is itself reported. The loop then drains the
        // rest before new files are checked.
        EXPECT_TRUE(w.watcher.poll());
        while (w.watcher.poll()) {
        }
        // Each new folder must be watched: one file in each gives exactly one report.
        for (const char* name : {"temp", "sent"}) {
            std::ofstream(w.root / name / "later.webm") << "x";
            EXPECT_TRUE(w.watcher.poll()) << "a capture in the new " << name;
            EXPECT_FALSE(w.watcher.poll());
        }
        // Only the last row leaves a temp-old folder. In the others the stream cannot open and
        // nothing is written, so the check only confirms there is no stray report.
        std::ofstream(w.root / "temp-old" / "stray.webm") << "x";
        EXPECT_FALSE(w.watcher.poll()) << "a folder moved away is watched no more";
    }
}

TEST(directory_watcher, temp_made_again_after_polls_without_it_is_watched_again) {
    watched_captures w;
    fs::remove_all(w.root / "temp");
    // Drains the report of temp's removal. The three polls below then show that a missing temp
    // causes no news.
    while (w.watcher.poll()) {
    }
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(w.watcher.poll());
    }
    // Making temp again is reported by itself, and a file created before the next poll is reported
    // there too.
    fs::create_directory(w.root / "temp");
    EXPECT_TRUE(w.watcher.poll());
    std::ofstream(w.root / "temp" / "between.webm") << "x";  // before the next poll: still reported
    EXPECT_TRUE(w.watcher.poll());
    while (w.watcher.poll()) {
    }
    std::ofstream(w.root / "temp" / "rec.webm") << "x";
    EXPECT_TRUE(w.watcher.poll());
}

TEST(directory_watcher, start_failures_carry_their_texts) {
    test_support::temp_folder captures;
    // start() must throw runtime_error with exactly this text and leave started false. The handles
    // are returned by copy so the caller can check which watches were opened.
    const auto expect_failure = [](const fs::path& folder, const std::string& text) {
        directory_watcher watcher(folder.string());
        try {
            watcher.start();
            ADD_FAILURE() << "no failure for " << folder;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
        EXPECT_FALSE(watcher.started);
        return watcher.handles;
    };
    // The suffix that names the -D folder in quotes as it was given.
    const auto given = [](const fs::path& folder) {
        return " The capture folder given with -D is \"" + folder.string() + "\".";
    };
    expect_failure(captures.path() / "missing", "Directory does not exist." + given(captures.path() / "missing"));
    const fs::path plain = captures.write("plain.png");
    // A plain file passes the existence check but cannot be watched as a folder.
    expect_failure(plain, "FindFirstChangeNotification function failed." + given(plain));
    // A relative folder is named as given, and a byte that would break the line as its escape.
    expect_failure("no such\nfolder", "Directory does not exist. The capture folder given with -D is \"no such\\x0Afolder\".");

    // "temp" taken by a plain file: the folder's own watch is open when start gives up, and the
    // watcher closes it when it goes.
    captures.write("with-file/temp");
    // start opens its watches in order: the folder first, then temp. A file named temp stops it
    // there, so handles[0] is set, handles[1] stays null, and sent is never made.
    const fs::path with_file = captures.path() / "with-file";
    const auto handles = expect_failure(with_file, "FindFirstChangeNotification function failed. The folder \"" +
                                                       (with_file / "temp").string() + "\" cannot be watched.");
    EXPECT_NE(handles[0], nullptr);
    EXPECT_EQ(handles[1], nullptr);
    EXPECT_FALSE(fs::exists(captures.path() / "with-file" / "sent"));
}

TEST(directory_watcher, the_capture_folder_removed_and_made_again_is_watched_again) {
    struct comeback {
        const char* what;
        const char* name;  // of the capture folder, inside a parent folder
        std::function<void(const fs::path& folder)> go;
        std::function<void(const fs::path& folder)> come_back;
    };
    const auto make = [](const fs::path& folder) { fs::create_directories(folder); };
    // Each row removes the capture folder in one way and brings it back in another, including with
    // its parent, with a backslash in its name, and with a capture already inside.
    const std::vector<comeback> comebacks = {
        {"removed and made again", "caps", [](const fs::path& c) { fs::remove_all(c); }, make},
        {"moved away and another made", "caps", [](const fs::path& c) { fs::rename(c, c.string() + "-old"); }, make},
        {"removed with its parent, both made again", "caps",
         [](const fs::path& c) { fs::remove_all(c.parent_path()); }, make},
        {"with a backslash in its name", "caps\\Z", [](const fs::path& c) { fs::remove_all(c); }, make},
        {"made again with a capture at once", "caps", [](const fs::path& c) { fs::remove_all(c); },
         [](const fs::path& c) {
             fs::create_directories(c);
             std::ofstream(c / "early.png") << "x";
         }},
    };
    for (const comeback& c : comebacks) {
        SCOPED_TRACE(c.what);
        test_support::temp_folder root;
        const fs::path parent = root.path() / "parent";
        const fs::path captures = parent / c.name;
        fs::create_directories(captures);
        directory_watcher watcher(captures.string());
        ASSERT_TRUE(watcher.start());
        while (watcher.poll()) {
        }

        c.go(captures);
        while (watcher.poll()) {
        }
        // While it is gone, other names beside it are no news.
        fs::create_directories(root.path() / "parent" / "other");
        std::ofstream(root.path() / "stray.png") << "x";
        // While the folder is gone, names made next to it or above it must not count as news.
        EXPECT_FALSE(watcher.poll());

        c.come_back(captures);
        // The folder's return is reported as a change, because its contents are scanned again.
        EXPECT_TRUE(watcher.poll()) << "the folder came back: a rescan finds what it holds";
        while (watcher.poll()) {
        }
        std::ofstream(captures / "shot.png") << "x";
        EXPECT_TRUE(watcher.poll()) << "a screenshot in the folder that came back";
        EXPECT_FALSE(watcher.poll());
        // The returned folder has no temp yet. Making it is reported, and after that its files are
        // watched.
        fs::create_directory(captures / "temp");
        EXPECT_TRUE(watcher.poll());
        std::ofstream(captures / "temp" / "rec.webm") << "x";
        EXPECT_TRUE(watcher.poll()) << "and a recording in its new temp";
        EXPECT_FALSE(watcher.poll());
        // Only the "moved away" row leaves a "-old" folder behind, so only that row checks it.
        if (fs::exists(captures.string() + "-old")) {
            std::ofstream(captures.string() + "-old/stray.png") << "x";
            EXPECT_FALSE(watcher.poll()) << "the folder moved away is watched no more";
        }
    }
}

TEST(directory_watcher, the_capture_folder_is_the_path_given_when_the_way_to_it_changes) {
    struct row {
        const char* what;
        const char* given;  // the capture folder, in a root folder with game/captures, other/captures
                            // and a link "captures" to game/captures
        std::function<void(const fs::path& root)> change;
        bool leads_elsewhere;
        const char* left;  // the folder the path led to before, where it still is
    };
    // leads_elsewhere tells whether the change moved the path to a different folder. left names
    // the old folder, to prove it is no longer watched.
    const std::vector<row> rows = {
        {"the link re-pointed to another folder", "captures",
         [](const fs::path& r) { test_support::repoint_link(r / "captures", "other/captures"); }, true,
         "game/captures"},
        {"the link replaced by a real folder", "captures",
         [](const fs::path& r) {
             fs::remove(r / "captures");
             fs::create_directory(r / "captures");
         }, true, "game/captures"},
        {"a folder above renamed away and the path made again", "game/captures",
         [](const fs::path& r) {
             fs::rename(r / "game", r / "game-old");
             fs::create_directories(r / "game" / "captures");
         }, true, "game-old/captures"},
        {"the link re-pointed to the folder it led to", "captures",
         [](const fs::path& r) { test_support::repoint_link(r / "captures", r / "game" / "captures"); }, false,
         nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_support::temp_folder root;
        fs::create_directories(root.path() / "game" / "captures");
        fs::create_directories(root.path() / "other" / "captures");
        // The link's target is relative, so it resolves from the root folder, where the link
        // lives.
        fs::create_directory_symlink("game/captures", root.path() / "captures");
        const fs::path captures = root.path() / r.given;
        directory_watcher watcher(captures.string());
        ASSERT_TRUE(watcher.start());
        while (watcher.poll()) {
        }

        r.change(root.path());
        // The last row re-points the link to the absolute path of the same folder, so the path
        // leads nowhere new and nothing is reported.
        EXPECT_EQ(watcher.poll(), r.leads_elsewhere) << "a rescan of the folder the path leads to now";
        while (watcher.poll()) {
        }
        std::ofstream(captures / "shot.png") << "x";
        EXPECT_TRUE(watcher.poll()) << "a screenshot where the path leads";
        EXPECT_FALSE(watcher.poll());
        // create_directories returns true only when it made temp. Folders reached for the first
        // time have none, while the folder that start prepared already has one.
        if (fs::create_directories(captures / "temp")) {
            EXPECT_TRUE(watcher.poll()) << "a folder that had no temp gets one";
        }
        std::ofstream(captures / "temp" / "rec.webm") << "x";
        EXPECT_TRUE(watcher.poll()) << "and a recording in its temp";
        if (r.left != nullptr) {
            std::ofstream(root.path() / r.left / "stray.png") << "x";
            std::ofstream(root.path() / r.left / "temp" / "stray.webm") << "x";
            EXPECT_FALSE(watcher.poll()) << "the folder the path left is watched no more";
        }
    }
}

// A game's builds reached through a link: builds/one, two and three, each with game/captures, and
// "current", a link to builds/one. The capture folder is current/game/captures.
struct linked_builds {
    // captures goes through the "current" link. Declaration order puts root first, then captures,
    // then the watcher built from it.
    test_support::temp_folder root;
    const fs::path captures = root.path() / "current" / "game" / "captures";
    directory_watcher watcher{captures.string()};

    linked_builds() {
        for (const char* build : {"one", "two", "three"}) {
            fs::create_directories(root.path() / "builds" / build / "game" / "captures");
        }
        fs::create_directory_symlink("builds/one", root.path() / "current");
    }
    void switch_to(const std::string& build) { test_support::repoint_link(root.path() / "current", "builds/" + build); }
    // Whether a poll reports a change; then lets the rest of the news go by.
    bool reported() {
        // Takes the first poll's answer and drains the rest, so one change gives one true.
        const bool changed = watcher.poll();
        while (watcher.poll()) {
        }
        return changed;
    }
    // Whether a screenshot that lands where the path leads now is reported.
    bool sees_a_screenshot(const std::string& name) {
        std::ofstream(captures / name) << "png";
        return reported();
    }
};

TEST(directory_watcher, after_the_path_was_followed_a_change_on_its_new_way_is_followed_too) {
    linked_builds b;
    ASSERT_TRUE(b.watcher.start());
    b.reported();
    b.switch_to("two");
    EXPECT_TRUE(b.reported()) << "the link re-pointed";
    // A folder on the way the link opened, which the way watched before it did not pass through.
    fs::rename(b.root.path() / "builds" / "two" / "game", b.root.path() / "builds" / "two" / "game-old");
    fs::create_directories(b.captures);
    EXPECT_TRUE(b.reported()) << "the game folder of build two renamed away and made again";
    EXPECT_TRUE(b.sees_a_screenshot("shot.png"));
    std::ofstream(b.root.path() / "builds" / "two" / "game-old" / "captures" / "stray.png") << "png";
    EXPECT_FALSE(b.reported()) << "the folder the path left is watched no more";
}

// read_the_way() reports whether a folder on the way changed. It keeps saying true until a poll
// follows the way, and ignores names that sit beside the way.
TEST(directory_watcher, reading_the_way_drops_what_happens_beside_it_and_keeps_a_change_of_it_for_the_next_poll) {
    linked_builds b;
    ASSERT_TRUE(b.watcher.start());
    b.reported();
    std::ofstream(b.root.path() / "shader.cache") << "x";
    fs::create_directory(b.root.path() / "builds" / "four");
    EXPECT_FALSE(b.watcher.read_the_way()) << "a file and a folder beside the way";
    EXPECT_FALSE(b.watcher.poll());

    b.switch_to("two");
    EXPECT_TRUE(b.watcher.read_the_way());
    EXPECT_TRUE(b.watcher.read_the_way()) << "until a poll follows the way";
    EXPECT_TRUE(b.watcher.poll()) << "the link re-pointed, read before the poll";
    EXPECT_FALSE(b.watcher.read_the_way());
    EXPECT_TRUE(b.sees_a_screenshot("shot.png"));
    fs::rename(b.root.path() / "builds" / "two" / "game", b.root.path() / "builds" / "two" / "game-old");
    fs::create_directories(b.captures);
    EXPECT_TRUE(b.watcher.read_the_way()) << "the way the link opened is watched";
    EXPECT_TRUE(b.reported());
}

// The text the watcher writes to standard error when it runs out of watches, compared in full
// below, so it must be written only once.
const std::string watches_run_out =
    "The way to the capture folder cannot be fully watched: the system's limit of inotify watches is reached "
    "(fs.inotify.max_user_watches). A change on it may go unseen until the captures change or the program is "
    "started again.\n";

TEST(directory_watcher, a_way_that_cannot_be_fully_watched_leaves_the_whole_one_and_is_said_once) {
    const std::string no_limit = test_support::watch_limit_of_our_own();
    // A non-empty text is the reason this process cannot set its own watch limit, so the test is
    // skipped and the text shown.
    if (!no_limit.empty()) {
        GTEST_SKIP() << no_limit;
    }
    linked_builds b;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(b.watcher.start());
    b.reported();
    // No watch to spare: the way to where the link leads now cannot be watched beside the old one.
    ASSERT_TRUE(test_support::limit_watches(test_support::watches_in_use()));
    b.switch_to("two");
    EXPECT_TRUE(b.reported()) << "the first re-point is followed";
    // Still none to spare: a capture tries the way again, to no avail.
    ASSERT_TRUE(test_support::limit_watches(test_support::watches_in_use()));
    // The capture is still reported even though the retry of the way fails, and the message is not
    // repeated.
    EXPECT_TRUE(b.sees_a_screenshot("shot.png"));

    // Watches freed: the old way, still whole, sees the next re-point, and the way is then watched whole.
    ASSERT_TRUE(test_support::limit_watches(1000));
    b.switch_to("three");
    EXPECT_TRUE(b.reported()) << "the second re-point is followed";
    EXPECT_TRUE(b.sees_a_screenshot("shot.png"));
    fs::rename(b.root.path() / "builds" / "three" / "game", b.root.path() / "builds" / "three" / "game-old");
    fs::create_directories(b.captures);
    EXPECT_TRUE(b.reported()) << "a folder on the way of build three";
    // Two failures to watch the way, one standard error message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), watches_run_out);
}

TEST(directory_watcher, a_way_that_cannot_be_fully_watched_at_start_is_said_and_watched_whole_with_the_next_capture) {
    const std::string no_limit = test_support::watch_limit_of_our_own();
    if (!no_limit.empty()) {
        GTEST_SKIP() << no_limit;
    }
    linked_builds b;
    // The three folders' watches and one of the way, which needs one for each folder on it.
    ASSERT_TRUE(test_support::limit_watches(test_support::watches_in_use() + 3 + 1));
    testing::internal::CaptureStderr();
    // start still succeeds: the folders come first, and only the way is left incomplete.
    EXPECT_TRUE(b.watcher.start()) << "the folders are watched first";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), watches_run_out);

    ASSERT_TRUE(test_support::limit_watches(1000));
    // With the limit raised, this capture makes the watcher try the way again. The later re-point
    // is only followed if that retry watched it whole.
    EXPECT_TRUE(b.sees_a_screenshot("shot.png")) << "a capture, with which the way is tried again";
    b.switch_to("two");
    EXPECT_TRUE(b.reported()) << "the link re-pointed";
    EXPECT_TRUE(b.sees_a_screenshot("shot.png"));
}

TEST(directory_watcher, following_the_path_watches_where_it_leads_after_a_change_no_watch_sees) {
    if (!test_support::mounts_of_our_own()) {
        GTEST_SKIP() << "this test mounts a folder, which takes the right to mount";
    }
    test_support::temp_folder root;
    const fs::path captures = root.path() / "game" / "captures";
    fs::create_directories(captures);
    fs::create_directories(root.path() / "build" / "captures");
    directory_watcher watcher(captures.string());
    ASSERT_TRUE(watcher.start());
    while (watcher.poll()) {
    }
    EXPECT_FALSE(watcher.follow_path()) << "the path leads where it did";

    // A bind mount over "game" changes what the path leads to, and no watch on the old folders
    // sees it. Only follow_path(), which follows the path again, notices.
    const test_support::bind_mount build(root.path() / "build", root.path() / "game");
    ASSERT_TRUE(build.mounted());
    EXPECT_TRUE(watcher.follow_path());
    // Once followed, the path leads to the same place, so a second call finds nothing new.
    EXPECT_FALSE(watcher.follow_path());
    std::ofstream(captures / "shot.png") << "x";
    EXPECT_TRUE(watcher.poll()) << "a screenshot in the mounted build";
    EXPECT_FALSE(watcher.poll());
}

}  // namespace
