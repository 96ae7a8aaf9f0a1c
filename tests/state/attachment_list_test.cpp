/*
 * Tests how issue_window::refresh_attachments merges folder scans into the shared attachments list
 * and capture_dates. Each scan is a list of absolute paths under a fixed capture root, and merges
 * run in order. The checks cover each item's flags, the list order, the local-time date list, the
 * date-group index, merges from two threads and redraw requests. The fixture resets the shared
 * state and fixes the time zone. Readers take state_mutex before reading the list, as the merging
 * code itself does.
 */
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/picture_release.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"

#include "foundation/file_helpers.h"
#include "foundation/time_text.h"
#include "tests/foundation/time_zone.h"
#include "tests/support/shared_state_reset.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;

const fs::path captures = "/captures";

// Builds the path list a folder scan would hand over, keeping the given order, since the order
// decides which of two same-named files wins.
std::vector<fs::path> scan_of(const std::vector<std::string>& relative) {
    std::vector<fs::path> files;
    for (const std::string& name : relative) {
        files.push_back(captures / name);
    }
    return files;
}

class attachment_list : public ::testing::Test {
protected:
    // attachments, capture_dates and has_processing_item are shared state that outlives each test,
    // so every test starts from a reset.
    void SetUp() override { test_support::reset_shared_state(); }

    // Returns refresh_attachments' own answer: true for any present scan, even an empty one, and
    // false only when the scan is absent.
    bool merge(const std::vector<std::string>& relative) { return ui.refresh_attachments(scan_of(relative)); }

    // Display dates are local time. A zone away from UTC, so that dates read as UTC show up, and
    // fixed, so that the expected texts hold on any machine.
    scoped_time_zone zone{zone_plus_2};
    issue_window ui;
};

struct expected_item {
    std::string path;  // relative to the capture folder
    bool included;
    bool sent;
    bool processing;
};

// Each inner vector of scans is one merge, applied in order. items and dates are the expected
// state after the last merge.
struct scan_case {
    const char* name;
    std::vector<std::vector<std::string>> scans;
    std::vector<expected_item> items;
    std::vector<std::string> dates;
};

TEST_F(attachment_list, merges_scans_into_the_list) {
    const std::vector<scan_case> cases = {
        {"first scan: folder decides the flags",
         {{"a.png", "temp/rec.webm", "sent/old.png"}},
         {{"a.png", true, false, false}, {"temp/rec.webm", true, false, true}, {"sent/old.png", false, true, false}},
         {""}},
        {"a log in sent is sent and included", {{"sent/app.log"}}, {{"sent/app.log", true, true, false}}, {""}},
        {"the same path twice makes one item", {{"a.png", "a.png"}}, {{"a.png", true, false, false}}, {""}},
        {"one name in two folders: the one listed last wins",
         {{"x/a.png", "y/a.png"}},
         {{"y/a.png", true, false, false}},
         {""}},
        {"case and the last extension of the folder name",
         {{"Temp/r.webm", "temp.old/s.webm", "sent.1/t.png", "SENT/u.png"}},
         {{"Temp/r.webm", true, false, false},
          {"temp.old/s.webm", true, false, true},
          {"sent.1/t.png", false, true, false},
          {"SENT/u.png", true, false, false}},
         {""}},
        {"a file leaving sent is no longer sent and stays excluded",
         {{"a.png"}, {"sent/a.png"}, {"a.png"}},
         {{"a.png", false, false, false}},
         {""}},
        {"order of first finding kept, vanished files kept",
         {{"b.png", "a.png"}, {"c.png"}, {"a.png"}},
         {{"b.png", true, false, false}, {"a.png", true, false, false}, {"c.png", true, false, false}},
         {""}},
        {"a png and a log of one minute: one date, and the log's empty text",
         {{"a-20250107T101500Z.png", "b-20250107T101500Z.log", "c-20250107T101559Z.webm"}},
         {{"a-20250107T101500Z.png", true, false, false},
          {"b-20250107T101500Z.log", true, false, false},
          {"c-20250107T101559Z.webm", true, false, false}},
         {"07/01/2025 12:15", ""}},
        {"local dates newest first, the empty text last, across scans and midnight",
         {{"plain.png", "a-20250107T101500Z.png"}, {"b-20250108T090000Z.png"}, {"c-20241231T235900Z.png"}},
         {{"plain.png", true, false, false},
          {"a-20250107T101500Z.png", true, false, false},
          {"b-20250108T090000Z.png", true, false, false},
          {"c-20241231T235900Z.png", true, false, false}},
         {"08/01/2025 11:00", "07/01/2025 12:15", "01/01/2025 01:59", ""}},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per TEST_F, not once per case, so each case resets the shared state
        // itself.
        test_support::reset_shared_state();
        for (const auto& scan : c.scans) {
            EXPECT_TRUE(merge(scan));
        }
        std::lock_guard<std::mutex> lock(state_mutex);
        ASSERT_EQ(attachments.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(c.items[i].path);
            EXPECT_EQ(attachments[i].path, captures / c.items[i].path);
            EXPECT_EQ(attachments[i].included, c.items[i].included);
            EXPECT_EQ(attachments[i].sent, c.items[i].sent);
            EXPECT_EQ(attachments[i].processing, c.items[i].processing);
        }
        // Dates are newest first with the empty text last. For example, 10:15Z in the plus-two
        // zone reads 07/01/2025 12:15.
        EXPECT_EQ(capture_dates, c.dates);
    }
}

TEST_F(attachment_list, a_moved_item_keeps_its_shapes_and_lets_go_of_its_picture_to_be_read_again) {
    merge({"temp/rec.webm", "a.png", "temp/off.webm"});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // A fake texture id, so the test can check that the move hands it back through
        // take_textures_let_go.
        attachments[0].texture = 7;
        attachments[0].texture_loaded = true;
        attachments[0].width = 640;
        attachments[1].annotations.push_back({{0.1F, 0.2F}, {0.3F, 0.4F}, {640, 480}, "", annotation_kind::arrow});
        // The third item is excluded, so its leaving temp must not clear the Send block.
        attachments[2].included = false;
    }

    // An excluded recording leaving "temp" does not clear the Send block...
    has_processing_item = true;
    // Items match by file name, so temp/off.webm becomes off.webm and its processing flag drops.
    merge({"off.webm"});
    EXPECT_TRUE(has_processing_item);
    EXPECT_FALSE(attachments[2].processing);

    // ...an included one does.
    merge({"rec.webm", "sent/a.png"});
    std::lock_guard<std::mutex> lock(state_mutex);
    const attachment_item& rec = attachments[0];
    EXPECT_EQ(rec.path, captures / "rec.webm");
    EXPECT_FALSE(rec.processing);
    // As if never loaded; the UI thread deletes the old texture in its next frame.
    EXPECT_FALSE(rec.texture_loaded);
    EXPECT_EQ(rec.texture, 0U);
    EXPECT_EQ(rec.width, 0);
    // The let-go list hands id 7 to the caller once. The item itself now holds 0, so no id is held
    // in two places.
    EXPECT_EQ(take_textures_let_go(), std::vector<std::uint32_t>{7});
    EXPECT_TRUE(rec.included);
    EXPECT_FALSE(has_processing_item);

    const attachment_item& shot = attachments[1];
    // Moving into sent marks the picture sent and excludes it, while its arrow annotation stays.
    EXPECT_TRUE(shot.sent);
    EXPECT_FALSE(shot.included);
    ASSERT_EQ(shot.annotations.size(), 1U);
    EXPECT_EQ(shot.annotations[0].kind, annotation_kind::arrow);
}

TEST_F(attachment_list, an_absent_scan_says_so_and_changes_nothing) {
    merge({"a-20250107T101500Z.png"});
    testing::internal::CaptureStderr();
    // An absent scan returns false, writes the message to standard error and leaves the list and
    // the dates as they were.
    EXPECT_FALSE(ui.refresh_attachments(std::nullopt));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot find files_input.\n");
    EXPECT_EQ(attachments.size(), 1U);
    EXPECT_EQ(capture_dates, std::vector<std::string>{"07/01/2025 12:15"});
}

TEST_F(attachment_list, an_empty_scan_only_sorts_the_dates_again) {
    merge({"a.png"});
    // Dates put in out of order by hand: an empty merge still puts them newest first with the
    // empty text last.
    capture_dates = {"", "01/01/2025 10:00", "02/01/2025 10:00"};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ui.refresh_attachments(std::vector<fs::path>{}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(attachments.size(), 1U);
    EXPECT_EQ(capture_dates, (std::vector<std::string>{"02/01/2025 10:00", "01/01/2025 10:00", ""}));
}

TEST_F(attachment_list, a_real_scan_of_a_capture_folder) {
    test_support::temp_folder folder;
    folder.write("shot-20250107T101500Z.png");
    folder.write("temp/clip-20250107T101600Z.webm");
    folder.write("sent/game.log");
    folder.write("notes.txt");
    // notes.txt does not appear among the three items, while the log in sent does and stays
    // included.
    EXPECT_TRUE(ui.refresh_attachments(scan_issue_files(folder.path().c_str())));

    std::lock_guard<std::mutex> lock(state_mutex);
    ASSERT_EQ(attachments.size(), 3U);
    for (const attachment_item& item : attachments) {
        const std::string name = item.path.filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(item.processing, name == "clip-20250107T101600Z.webm");
        EXPECT_EQ(item.sent, name == "game.log");
        EXPECT_TRUE(item.included);
    }
    // The clip stamped 10:16Z reads 12:16 local, so it sorts before the 12:15 shot.
    EXPECT_EQ(capture_dates, (std::vector<std::string>{"07/01/2025 12:16", "07/01/2025 12:15", ""}));
}

// The date groups must answer what a walk of the list comparing each item's date would.
void expect_groups_match_a_walk() {
    std::lock_guard<std::mutex> lock(state_mutex);
    // The index is read under the same lock that guards the list it describes.
    const attachment_index& groups = attachment_date_groups();
    for (const std::string& date : capture_dates) {
        std::vector<std::size_t> walked;
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            if (display_date_from_file_name(attachments[i].path, true) == date) {
                walked.push_back(i);
            }
        }
        EXPECT_EQ(groups.items_with(date), walked) << date;
    }
    // Checks the other direction too: each position's date, including the empty text for undated
    // names.
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        EXPECT_EQ(groups.date_of(i), display_date_from_file_name(attachments[i].path, true));
    }
}

TEST_F(attachment_list, date_groups_follow_merges_moves_and_outside_changes) {
    merge({"a-20250107T101500Z.png", "b.log", "c-20250107T101530Z.png", "temp/d-20250108T080000Z.webm"});
    merge({"d-20250108T080000Z.webm", "e.png", "sent/a-20250107T101500Z.png"});
    expect_groups_match_a_walk();
    // A date that no item has gives an empty group rather than a failure.
    EXPECT_TRUE(attachment_date_groups().items_with("no such date").empty());

    // The send worker empties the list before its rescan.
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Called under the lock, and the index must already reflect the emptied list in the next
        // line.
        clear_attachments();
        EXPECT_TRUE(attachment_date_groups().items_with("07/01/2025 10:15").empty());
    }
    merge({"sent/c-20250107T101530Z.png"});
    expect_groups_match_a_walk();

    // A list replaced behind the index's back, even with as many items, is indexed afresh.
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Assigning the list directly bypasses the merge. With the same item count as before, the
        // size alone cannot reveal the change.
        attachments = {attachment_item{}};
        attachments[0].path = captures / "z-20250109T000000Z.png";
    }
    // capture_dates is not updated by the direct assignment, so the test adds the date itself:
    // 00:00Z reads 02:00 local.
    capture_dates.push_back("09/01/2025 02:00");
    expect_groups_match_a_walk();
}

TEST_F(attachment_list, the_ui_and_the_send_worker_can_merge_at_the_same_time) {
    // Each merge takes the lock itself: two threads merging one file at a time lose nothing.
    const auto merge_many = [this](const char* prefix) {
        for (int i = 0; i < 400; ++i) {
            char stamp[32];
            // Gives 400 distinct stamps per prefix. For example, i = 61 gives
            // -20250107T100101Z.png, so the two threads make 800 different names.
            std::snprintf(stamp, sizeof stamp, "-20250107T10%02d%02dZ.png", i / 60, i % 60);
            merge({prefix + std::string(stamp)});
        }
    };
    std::thread worker(merge_many, "worker");
    merge_many("ui");
    worker.join();
    // Read without the lock only because the worker has been joined.
    EXPECT_EQ(attachments.size(), 800U);
    expect_groups_match_a_walk();
}

TEST_F(attachment_list, the_first_item_of_a_name_wins_in_a_list_made_elsewhere) {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        attachments.resize(2);
        attachments[0].path = captures / "x/a.png";
        attachments[1].path = captures / "y/a.png";
    }
    // The scan's y/a.png matches the first item named a.png, so x/a.png is moved onto that path
    // and no new item is added.
    merge({"y/a.png"});
    std::lock_guard<std::mutex> lock(state_mutex);
    ASSERT_EQ(attachments.size(), 2U);
    EXPECT_EQ(attachments[0].path, captures / "y/a.png");
    EXPECT_EQ(attachments[1].path, captures / "y/a.png");
}

// Atomic because the waker runs on whichever thread merged.
std::atomic<int> redraws_asked{0};

void count_redraw() { ++redraws_asked; }

// The frame loop sleeps until someone asks for a frame: a merge asks exactly when the list changed,
// whichever thread merged.
TEST_F(attachment_list, asks_for_a_frame_only_when_the_list_changed) {
    struct step {
        const char* what;
        std::vector<std::string> scan;
        int frames_asked;
    };
    const std::vector<step> steps = {
        {"the first scan", {"a.png", "temp/rec.webm"}, 1},
        {"the same scan again", {"a.png", "temp/rec.webm"}, 0},
        {"a scan that found nothing", {}, 0},
        {"a recording that finished", {"a.png", "rec.webm"}, 1},
        {"a new capture", {"a.png", "rec.webm", "b-20250107T101500Z.png"}, 1},
        {"that scan once more", {"a.png", "rec.webm", "b-20250107T101500Z.png"}, 0},
    };
    // The waker is installed for this test only and removed at the end, so later tests do not
    // count into it.
    set_redraw_waker(count_redraw);
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        redraws_asked = 0;
        // A change means an added item or a moved one. For example, temp/rec.webm becoming
        // rec.webm asks for exactly one frame, and a repeated scan asks for none.
        ASSERT_TRUE(merge(s.scan));
        EXPECT_EQ(redraws_asked, s.frames_asked);
    }
    redraws_asked = 0;
    // An absent folder returns false and asks for no frame.
    EXPECT_FALSE(ui.refresh_attachments(std::nullopt));
    EXPECT_EQ(redraws_asked, 0) << "a folder that is not found changes nothing";
    set_redraw_waker(nullptr);
}

}  // namespace
