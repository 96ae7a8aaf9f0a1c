#include "app/capture_rescan_thread.h"

#include "app/change_gathering.h"
#include "state/capture_rescan.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"
#include "tests/support/process.h"
#include "tests/support/shared_state_reset.h"
#include "tests/support/temp_folder.h"
#include "tests/support/working_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

// The thread that keeps the list in step with a real capture folder. A link to itself named like a
// log makes every scan write one line, so the error stream counts the rescans.

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;

std::atomic<int> frames_asked{0};

void count_frame() { ++frames_asked; }

class capture_rescan_thread_test : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_shared_state();
        write("a.png");
        fs::create_symlink("self.log", captures / "self.log");
        watcher.start();
        // Start-up's own changes ("temp" and "sent" made) are the first scan's.
        while (watcher.poll(0)) {
        }
        testing::internal::CaptureStderr();
        rescan_captures(ui, folder);
        ASSERT_EQ(rescans_in(testing::internal::GetCapturedStderr()), 1);
        frames_asked = 0;
        set_redraw_waker(count_frame);
    }
    void TearDown() override { set_redraw_waker(nullptr); }

    void write(const std::string& relative) const {
        fs::create_directories((captures / relative).parent_path());
        std::ofstream(captures / relative) << "capture";
    }

    bool listed(const std::string& name) const {
        std::lock_guard<std::mutex> lock(state_mutex);
        return std::any_of(attachments.begin(), attachments.end(),
                           [&](const attachment_item& item) { return item.path.filename() == name; });
    }

    int rescans_in(const std::string& err) const {
        const std::regex line("Skipped \"[^\"]*self\\.log\" while scanning the capture folder: [^\\n]*\\n");
        EXPECT_EQ(std::regex_replace(err, line, ""), "") << "nothing else on the error stream";
        const auto lines = std::sregex_iterator(err.begin(), err.end(), line);
        return static_cast<int>(std::distance(lines, std::sregex_iterator()));
    }

    // The capture folder inside a folder of the test's own, so that what happens beside it is the
    // test's doing alone; named from there, so that what happens on the way to it is too (the way
    // from "/" passes /tmp, where other tests make their folders).
    test_support::temp_folder root;
    const test_support::working_folder inside{root.path()};
    const fs::path captures = root.path() / "caps";
    const std::string folder = "caps";
    directory_watcher watcher{folder};
    issue_window ui;
};

TEST_F(capture_rescan_thread_test, a_game_s_own_files_cost_no_rescan_and_no_frame_and_a_capture_among_them_one) {
    testing::internal::CaptureStderr();
    {
        const capture_rescan_thread thread(watcher, ui, folder);
        for (int i = 0; i < 300; ++i) {
            std::ofstream(captures / "shader.cache") << "bytes";
            std::ofstream(captures / "settings.ini.new") << "a=1";
            fs::rename(captures / "settings.ini.new", captures / "settings.ini");
            fs::remove(captures / "shader.cache");
        }
        write("b.png");
        EXPECT_TRUE(test_support::wait_until([&] { return listed("b.png"); }));
    }
    EXPECT_EQ(rescans_in(testing::internal::GetCapturedStderr()), 1);
    EXPECT_EQ(frames_asked, 1);
}

TEST_F(capture_rescan_thread_test, captures_that_came_together_are_one_rescan_and_one_frame) {
    // All there before the thread reads anything: one look takes them.
    for (int i = 0; i < 30; ++i) {
        write("temp/rec" + std::to_string(i) + ".webm");
    }
    testing::internal::CaptureStderr();
    {
        const capture_rescan_thread thread(watcher, ui, folder);
        EXPECT_TRUE(test_support::wait_until([&] { return listed("rec29.webm"); }));
    }
    EXPECT_EQ(rescans_in(testing::internal::GetCapturedStderr()), 1);
    EXPECT_EQ(frames_asked, 1);
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(listed("rec" + std::to_string(i) + ".webm")) << i;
    }
}

// The id of the thread of this process that bears the name; empty when none does.
std::string thread_named(const std::string& name) {
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return task.path().filename().string();
        }
    }
    return {};
}

// How often the thread has been switched to so far.
long switches_of(const std::string& thread) {
    std::ifstream status("/proc/self/task/" + thread + "/status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

// The thread's switches once it stays asleep for longer than it gathers news: it has taken the
// news that came. -1 when it never does.
long switches_once_asleep(const std::string& thread) {
    long switches = switches_of(thread);
    const bool asleep = test_support::wait_until([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the span watched
        const long now = switches_of(thread);
        const bool still = now == switches;
        switches = now;
        return still;
    });
    return asleep ? switches : -1;
}

TEST_F(capture_rescan_thread_test, while_the_folder_is_gone_the_thread_sleeps_and_what_comes_back_is_listed) {
    testing::internal::CaptureStderr();
    {
        const capture_rescan_thread thread(watcher, ui, folder);
        // Found by its name: other threads may run beside it, such as a sanitizer's.
        const std::string rescans = thread_named("capture rescans");
        ASSERT_FALSE(rescans.empty());

        const long asleep = switches_of(rescans);
        fs::remove_all(captures);
        ASSERT_TRUE(test_support::wait_until([&] { return switches_of(rescans) > asleep; }));
        // From the time it has taken the news, it wakes for nothing but the folder coming back.
        const long switches = switches_once_asleep(rescans);
        ASSERT_GE(switches, 0);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the span watched, not a wait for something
        EXPECT_EQ(switches_of(rescans), switches) << "nothing looks for the folder while it is gone";

        write("b.png");
        EXPECT_TRUE(test_support::wait_until([&] { return listed("b.png"); }));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot find files_input.\n"), std::string::npos) << err;
}

TEST_F(capture_rescan_thread_test, a_change_beside_the_way_to_the_folder_wakes_the_thread_once) {
    testing::internal::CaptureStderr();
    {
        const capture_rescan_thread thread(watcher, ui, folder);
        const std::string rescans = thread_named("capture rescans");
        ASSERT_FALSE(rescans.empty());
        const long asleep = switches_once_asleep(rescans);
        ASSERT_GE(asleep, 0);
        // Files a game makes in the folder that holds the capture folder, now and then. Each was once
        // a wake, a look a while later and another look after that.
        constexpr int changes = 10;
        for (int i = 0; i < changes; ++i) {
            std::ofstream(root.path() / ("save" + std::to_string(i) + ".dat")) << "save";
            std::this_thread::sleep_for(3 * change_gathering::gathering_time);  // the pace of the changes
        }
        // One each, and room for the odd preemption.
        EXPECT_LE(switches_of(rescans) - asleep, changes + changes / 2);
        write("b.png");
        EXPECT_TRUE(test_support::wait_until([&] { return listed("b.png"); }));
    }
    EXPECT_EQ(rescans_in(testing::internal::GetCapturedStderr()), 1);
}

}  // namespace
