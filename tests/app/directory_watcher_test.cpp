#include "app/directory_watcher.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using issue_reporter::directory_watcher;
namespace fs = std::filesystem;

TEST(directory_watcher, sub_folders_use_forward_slashes_and_one_separator) {
    struct row {
        const char* folder;
        const char* temp;
        const char* sent;
    };
    for (const row& r : {row{"/caps", "/caps/temp", "/caps/sent"}, row{"/caps/", "/caps/temp", "/caps/sent"},
                         row{"C:\\caps", "C:/caps/temp", "C:/caps/sent"},
                         row{"C:\\caps\\", "C:/caps/temp", "C:/caps/sent"},
                         row{"C:\\a b\\caps", "C:/a b/caps/temp", "C:/a b/caps/sent"}}) {
        SCOPED_TRACE(r.folder);
        const directory_watcher watcher(r.folder);
        EXPECT_EQ(watcher.folder, r.folder);
        EXPECT_EQ(watcher.temp_folder, r.temp);
        EXPECT_EQ(watcher.sent_folder, r.sent);
        EXPECT_FALSE(watcher.started);
        EXPECT_EQ(watcher.handles[0], nullptr);
    }
}

TEST(directory_watcher, start_creates_temp_and_sent_and_polling_before_start_reports_nothing) {
    test_support::temp_folder captures;
    directory_watcher watcher(captures.path().string());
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
    test_support::temp_folder captures;
    fs::path root = captures.path();
    directory_watcher watcher{root.string()};

    watched_captures() {
        captures.write("old.png", "png");
        captures.write("temp/old.webm", "webm");
        captures.write("sent/old.log", "log");
        captures.write("deeper/old.png", "png");
        watcher.start();
        while (watcher.poll()) {
        }
    }
};

TEST(directory_watcher, reports_names_that_change_in_the_three_folders_once_and_nothing_else) {
    struct change {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool reported;
    };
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
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        watched_captures w;
        c.make(w.root);
        EXPECT_EQ(w.watcher.poll(), c.reported);
        EXPECT_FALSE(w.watcher.poll()) << "one report per batch of changes";
    }
}

TEST(directory_watcher, a_change_between_polls_is_reported_by_the_next_poll) {
    watched_captures w;
    std::ofstream(w.root / "first.png") << "x";
    EXPECT_TRUE(w.watcher.poll());
    // The frame rescans now; a capture that lands meanwhile is still waiting for the next poll.
    std::ofstream(w.root / "temp" / "second.webm") << "x";
    EXPECT_TRUE(w.watcher.poll());
    EXPECT_FALSE(w.watcher.poll());
}

TEST(directory_watcher, a_capture_folder_removed_while_watched_ends_cleanly) {
    auto w = std::make_unique<watched_captures>();
    fs::remove_all(w->root);
    for (int frame = 0; frame < 3; ++frame) {
        w->watcher.poll();
    }
    EXPECT_FALSE(w->watcher.poll());
    w.reset();
}

TEST(directory_watcher, start_failures_carry_their_texts) {
    test_support::temp_folder captures;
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
    expect_failure(captures.path() / "missing", "Directory does not exist.");
    expect_failure(captures.write("plain.png"), "FindFirstChangeNotification function failed.");

    // "temp" taken by a plain file: the folder's own watch is open when start gives up, and the
    // watcher closes it when it goes.
    captures.write("with-file/temp");
    const auto handles = expect_failure(captures.path() / "with-file", "FindFirstChangeNotification function failed.");
    EXPECT_NE(handles[0], nullptr);
    EXPECT_EQ(handles[1], nullptr);
    EXPECT_FALSE(fs::exists(captures.path() / "with-file" / "sent"));
}

}  // namespace
