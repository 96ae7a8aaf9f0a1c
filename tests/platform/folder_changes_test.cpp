/*
 * Exercises the change-notification wrappers on real temporary folders. open_change_notification
 * gives a handle or the invalid handle, wait_for_change_notifications reports the index of the
 * first signalled handle or wait_timed_out, rearm_change_notification clears what the last wait
 * reported, and close_change_notification releases the watch. The tests pin down the order a
 * watcher keeps (wait, rescan, re-arm) and show that no change falling between those steps is
 * lost. An optional filter sees every changed name and decides which ones signal. A change that
 * names no entry, such as the folder going away or dropped events, reaches the filter as any_name.
 */
#include "platform/folder_changes.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace issue_reporter::platform;
namespace fs = std::filesystem;

// Three open watches, closed at the end like the watcher closes them.
struct three_watches {
    // Watches are opened in folder order, so the index a wait returns is also the index into the
    // folders.
    explicit three_watches(const std::array<fs::path, 3>& folders) {
        for (std::size_t index = 0; index < 3; ++index) {
            handles[index] = open_change_notification(folders[index].string());
        }
    }
    ~three_watches() {
        for (change_handle handle : handles) {
            close_change_notification(handle);
        }
    }
    void rearm() {
        for (change_handle handle : handles) {
            rearm_change_notification(handle);
        }
    }
    // One poll of the watcher: re-arm, then wait 1 ms.
    std::uint32_t poll() {
        // The re-arm comes first, so whatever the previous poll reported is cleared before
        // waiting. The 1 ms wait keeps an idle poll from blocking.
        rearm();
        return wait_for_change_notifications(handles, 1);
    }
    // Value-initialized to null handles until the constructor fills them.
    std::array<change_handle, 3> handles{};
};

// Three empty sibling folders under one temporary root, in the order the watches use.
struct folders {
    test_support::temp_folder root;
    std::array<fs::path, 3> paths;
    folders() {
        paths = {root.path() / "a", root.path() / "b", root.path() / "c"};
        for (const auto& path : paths) {
            fs::create_directory(path);
        }
    }
};

TEST(folder_changes, a_folder_that_cannot_be_watched_gives_the_invalid_handle) {
    test_support::temp_folder root;
    const auto plain_file = root.write("file.png");
    // A missing path and a plain file both give the invalid handle, which is a value distinct from
    // nullptr. A real folder's handle is neither.
    EXPECT_EQ(open_change_notification((root.path() / "missing").string()), invalid_change_handle());
    EXPECT_EQ(open_change_notification(plain_file.string()), invalid_change_handle());
    const change_handle folder = open_change_notification(root.path().string());
    EXPECT_NE(folder, invalid_change_handle());
    EXPECT_NE(folder, nullptr);
    close_change_notification(folder);
}

TEST(folder_changes, the_wait_names_the_first_signalled_folder_and_times_out_when_idle) {
    folders f;
    three_watches watches(f.paths);
    // Nothing has been written yet, so the first poll times out.
    EXPECT_EQ(watches.poll(), wait_timed_out);

    std::ofstream(f.paths[2] / "x.log").put('x');
    // The file written into the third folder signals index 2. The next poll's re-arm clears it, so
    // that poll times out.
    EXPECT_EQ(watches.poll(), 2U);
    EXPECT_EQ(watches.poll(), wait_timed_out);

    std::ofstream(f.paths[1] / "y.log").put('y');
    std::ofstream(f.paths[2] / "z.log").put('z');
    // Both the second and third folders changed, and the wait names the lower index.
    EXPECT_EQ(watches.poll(), 1U);
    // The re-arm covers every folder the wait saw: one report for the whole batch.
    EXPECT_EQ(watches.poll(), wait_timed_out);
}

TEST(folder_changes, a_change_after_the_wait_and_before_the_rearm_is_not_lost) {
    folders f;
    three_watches watches(f.paths);
    std::ofstream(f.paths[0] / "first.png").put('1');
    EXPECT_EQ(watches.poll(), 0U);
    // The caller rescans here; a file that lands meanwhile must still be reported next time.
    std::ofstream(f.paths[0] / "second.png").put('2');
    // second.png signals even though it landed before the re-arm inside this poll, because that
    // re-arm clears only what the earlier wait reported.
    EXPECT_EQ(watches.poll(), 0U);
    EXPECT_EQ(watches.poll(), wait_timed_out);
}

TEST(folder_changes, a_watch_knows_when_its_path_no_longer_names_the_watched_folder) {
    // Each row changes the folder at the watched path. Only a change made inside keeps the handle
    // tied to that path. Removal, a rename away, or a plain file in its place leaves the handle on
    // a folder the path no longer names.
    struct case_row {
        const char* what;
        void (*change)(const fs::path& folder);
        bool still_watched;
    };
    const case_row rows[] = {
        {"a file made inside", [](const fs::path& f) { std::ofstream(f / "x.png").put('x'); }, true},
        {"removed and made again", [](const fs::path& f) {
             fs::remove_all(f);
             fs::create_directory(f);
         }, false},
        {"moved away and another made", [](const fs::path& f) {
             fs::rename(f, f.string() + "-old");
             fs::create_directory(f);
         }, false},
        {"removed, a plain file in its place", [](const fs::path& f) {
             fs::remove_all(f);
             std::ofstream(f).put('x');
         }, false},
    };
    for (const case_row& row : rows) {
        SCOPED_TRACE(row.what);
        test_support::temp_folder root;
        const fs::path folder = root.path() / "temp";
        fs::create_directory(folder);
        // Kept in a one-element array because the wait takes a set of handles.
        const std::array<change_handle, 1> watch{open_change_notification(folder.string())};
        EXPECT_TRUE(change_notification_watches(watch[0], folder.string()));
        row.change(folder);
        // The end of a deleted folder's watch is known once its last events are taken.
        wait_for_change_notifications(watch, 1);
        rearm_change_notification(watch[0]);
        EXPECT_EQ(change_notification_watches(watch[0], folder.string()), row.still_watched);
        close_change_notification(watch[0]);
    }
    // Null and invalid handles answer false whatever path is given.
    EXPECT_FALSE(change_notification_watches(nullptr, "/tmp"));
    EXPECT_FALSE(change_notification_watches(invalid_change_handle(), "/tmp"));
}

TEST(folder_changes, null_and_invalid_handles_are_skipped) {
    folders f;
    const change_handle watched = open_change_notification(f.paths[1].string());
    // Index 1 is the only real watch. The wait passes over the null at 0 and the invalid handle at
    // 2, yet still reports indexes into the whole array.
    const std::array<change_handle, 3> handles{nullptr, watched, invalid_change_handle()};
    EXPECT_EQ(wait_for_change_notifications(handles, 1), wait_timed_out);
    std::ofstream(f.paths[1] / "x.png").put('x');
    EXPECT_EQ(wait_for_change_notifications(handles, 1), 1U);
    // Re-arming a null or invalid handle returns false, and closing either one is accepted.
    EXPECT_FALSE(rearm_change_notification(nullptr));
    EXPECT_FALSE(rearm_change_notification(invalid_change_handle()));
    close_change_notification(nullptr);
    close_change_notification(invalid_change_handle());
    close_change_notification(watched);
}

// What a filter was shown, in order.
struct shown_changes {
    struct seen {
        std::string name;
        bool folder = false;
        bool any_name = false;
        bool operator==(const seen&) const = default;
    };
    std::vector<seen> changes;
    // Wraps a plain predicate into a change_filter that first records the name, folder flag and
    // any_name flag of each change, then returns the predicate's verdict. The lambda captures
    // this, so the shown_changes must outlive any watch that uses the filter.
    change_filter accepting(bool (*accepts)(const folder_change&)) {
        return [this, accepts](const folder_change& change) {
            changes.push_back({std::string(change.name), change.folder, change.any_name});
            return accepts(change);
        };
    }
};

bool none(const folder_change&) { return false; }
bool pictures(const folder_change& change) { return change.name.ends_with(".png"); }

bool readable(change_handle handle) {
    // A zero timeout makes the check immediate: the descriptor counts as readable only if events
    // are pending right now.
    pollfd polled{change_notification_descriptor(handle), POLLIN, 0};
    return ::poll(&polled, 1, 0) == 1;
}

TEST(folder_changes, a_filter_sees_each_name_that_changed_and_only_what_it_accepts_signals) {
    folders f;
    shown_changes shown;
    // A filter that accepts nothing: every change is shown to it, but none signals.
    const std::array<change_handle, 1> watch{open_change_notification(f.paths[0].string(), shown.accepting(none))};
    std::ofstream(f.paths[0] / "cache.tmp").put('x');
    fs::create_directory(f.paths[0] / "level");
    fs::rename(f.paths[0] / "cache.tmp", f.paths[0] / "cache.old");
    fs::remove(f.paths[0] / "cache.old");
    // A zero-timeout wait still runs the pending events through the filter before deciding. None
    // was accepted, so the wait times out.
    EXPECT_EQ(wait_for_change_notifications(watch, 0), wait_timed_out);
    // Five entries in the order the changes were made: the written file, the new folder (flagged
    // as a folder), the rename's old and new names, and the removal.
    const std::vector<shown_changes::seen> expected = {
        {"cache.tmp", false, false}, {"level", true, false}, {"cache.tmp", false, false},
        {"cache.old", false, false}, {"cache.old", false, false}};
    EXPECT_EQ(shown.changes, expected);
    // Taken and dropped: nothing is left to wake a thread that sleeps on the descriptor.
    EXPECT_FALSE(readable(watch[0]));
    close_change_notification(watch[0]);

    const std::array<change_handle, 1> pictures_only{open_change_notification(f.paths[1].string(), pictures)};
    // Fifty rounds of a name the filter rejects. All of them are dropped by the filter, and none
    // signals.
    for (int i = 0; i < 50; ++i) {
        std::ofstream(f.paths[1] / "cache.tmp").put('x');
        fs::remove(f.paths[1] / "cache.tmp");
    }
    EXPECT_EQ(wait_for_change_notifications(pictures_only, 0), wait_timed_out);
    std::ofstream(f.paths[1] / "cache.tmp").put('x');
    std::ofstream(f.paths[1] / "shot.png").put('x');
    // Once a .png lands beside another rejected name, the handle signals.
    EXPECT_EQ(wait_for_change_notifications(pictures_only, 0), 0U);
    rearm_change_notification(pictures_only[0]);
    // The re-arm cleared the .png's report, and nothing accepted came after it.
    EXPECT_EQ(wait_for_change_notifications(pictures_only, 0), wait_timed_out);
    close_change_notification(pictures_only[0]);
}

TEST(folder_changes, the_watched_folder_going_away_and_dropped_changes_reach_the_filter_as_any_name) {
    struct row {
        const char* what;
        void (*change)(const fs::path& folder);
    };
    const row rows[] = {
        {"removed", [](const fs::path& folder) { fs::remove_all(folder); }},
        {"moved away", [](const fs::path& folder) { fs::rename(folder, folder.string() + "-old"); }},
        {"more changes than the system queues", [](const fs::path& folder) {
             // A fallback for when the limit file cannot be read.
             int queued = 16384;
             // /proc/sys/fs/inotify/max_queued_events is the kernel's cap on queued inotify
             // events. Each round makes at least two events, so queued / 2 + 1 rounds overflow it.
             std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
             for (int i = 0; i <= queued / 2; ++i) {
                 std::ofstream(folder / "cache.tmp").put('x');
                 fs::remove(folder / "cache.tmp");
             }
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_support::temp_folder root;
        const fs::path folder = root.path() / "caps";
        fs::create_directory(folder);
        // The filter accepts only any_name changes, so a signal here can come from the folder's
        // end or an overflow, never from a named file.
        const std::array<change_handle, 1> watch{open_change_notification(
            folder.string(), [](const folder_change& change) { return change.any_name; })};
        r.change(folder);
        EXPECT_EQ(wait_for_change_notifications(watch, 0), 0U);
        close_change_notification(watch[0]);
    }
}

TEST(folder_changes, a_change_a_later_wait_took_before_the_rearm_still_signals_after_it) {
    folders f;
    const std::array<change_handle, 1> watch{open_change_notification(f.paths[0].string(), pictures)};
    std::ofstream(f.paths[0] / "first.png").put('1');
    EXPECT_EQ(wait_for_change_notifications(watch, 0), 0U);
    // No re-arm yet: the handle stays signalled, and this wait takes the next change with it.
    std::ofstream(f.paths[0] / "second.png").put('2');
    EXPECT_EQ(wait_for_change_notifications(watch, 0), 0U);
    // third.png lands after the last wait but before the re-arm.
    std::ofstream(f.paths[0] / "third.png").put('3');
    rearm_change_notification(watch[0]);
    // The re-arm clears what the last wait reported, not what came after it.
    EXPECT_EQ(wait_for_change_notifications(watch, 0), 0U);
    rearm_change_notification(watch[0]);
    // Only a second re-arm with nothing new after it lets the wait time out.
    EXPECT_EQ(wait_for_change_notifications(watch, 0), wait_timed_out);
    close_change_notification(watch[0]);
}

}  // namespace
