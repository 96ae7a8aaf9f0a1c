#include "tests/app/capture_list_look.h"
#include "tests/app/running_program.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

// The real program over a capture folder that fights back: whatever a scan meets, the program says
// so on the error stream, keeps its window and ends normally.

namespace {

namespace fs = std::filesystem;

// Start-up's notification texts when there is no session bus, written by the notification thread
// while scans may write on other threads.
const std::vector<std::string> notification_texts = {
    "Error, your system is not supported!\n",
    "Error, your system is not compatible!\n",
    "Could not launch your toast notification!",
};

std::string escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A folder that every later scan of the folder holding it stumbles over.
struct hostile_case {
    const char* what;
    std::function<void(const fs::path& into)> make;
    std::function<std::string(const fs::path& captures)> line;  // a pattern for the one line a scan writes
    std::vector<std::string> launcher;
};

// Open files the program may hold: its display, watches, channel and this much walk.
constexpr int open_file_limit = 64;

const std::vector<hostile_case> hostile_cases = {
    {"a link to itself named like a log",
     [](const fs::path& into) { fs::create_symlink("self.log", into / "self.log"); },
     [](const fs::path& captures) {
         return escaped("Skipped \"" + (captures / "self.log").string() +
                        "\" while scanning the capture folder: Too many levels of symbolic links\n");
     },
     {}},
    {"folders nested deeper than the open-file limit",
     [](const fs::path& into) {
         // A sibling listed after each sub-folder keeps every level of the walk open.
         fs::path deep = into / "deep";
         for (int level = 0; level < 2 * open_file_limit; ++level) {
             fs::create_directories(deep / "d");
             for (int sibling = 0;; ++sibling) {
                 std::string last;
                 for (const fs::directory_entry& entry : fs::directory_iterator(deep)) {
                     last = entry.path().filename().string();
                 }
                 if (last != "d") {
                     break;
                 }
                 std::ofstream(deep / ("x" + std::to_string(sibling)));
             }
             deep /= "d";
         }
     },
     [](const fs::path& captures) {
         return escaped("Skipped \"" + (captures / "deep").string()) + "(/d)+" +
                escaped("\" while scanning the capture folder: Too many open files\n");
     },
     {"prlimit", "--nofile=" + std::to_string(open_file_limit), "--"}},
};

// How many times a scan wrote the line, when the error stream holds start-up's notification texts
// and copies of the line only, in whatever order the threads wrote them; -1 otherwise.
int times_written(const running_program& program, const std::string& line) {
    std::string err = program.child->err();
    for (const std::string& text : notification_texts) {
        const std::size_t at = err.find(text);
        if (at == std::string::npos) {
            return -1;
        }
        err.erase(at, text.size());
    }
    const std::regex one_line(line);
    int count = 0;
    std::smatch found;
    while (!err.empty()) {
        if (!std::regex_search(err, found, one_line, std::regex_constants::match_continuous)) {
            return -1;
        }
        err.erase(0, static_cast<std::size_t>(found.length(0)));
        ++count;
    }
    return count;
}

void close_window(const std::string& window) {
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
}

TEST(hostile_capture_folder, a_bad_entry_at_start_or_later_is_a_line_per_rescan_and_never_an_end) {
    for (const hostile_case& c : hostile_cases) {
        for (const bool at_start : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (at_start ? ", there at start" : ", made while running"));
            test_support::temp_folder root;
            const fs::path captures = root.path() / "caps";
            const fs::path outside = root.path() / "outside";
            fs::create_directories(captures);
            fs::create_directories(outside);
            std::ofstream(captures / "shot.png") << "png";
            const auto shot_listed = capture_list_look::listed_rows({{captures / "shot.png"}}, {"shot"});
            if (at_start) {
                c.make(captures);
            }
            running_program program(captures.string(), {}, {}, {}, c.launcher);
            const std::string window = program.window();
            ASSERT_FALSE(window.empty()) << program.child->err();
            const std::string line = c.line(captures);
            if (!at_start) {
                // The first scan is done and the frame loop runs, with the watcher beside it.
                test_support::move_pointer(window, 10, 10);
                ASSERT_TRUE(capture_list_look::window_shows(window, shot_listed));
                EXPECT_EQ(program.child->err().find("Skipped"), std::string::npos) << program.child->err();
                // Made beside the folder and moved in whole: one change for the watcher.
                c.make(outside);
                for (const fs::directory_entry& entry : fs::directory_iterator(outside)) {
                    fs::rename(entry.path(), captures / entry.path().filename());
                }
            }
            // Start-up's own changes ("temp" and "sent" made) may bring a rescan of their own.
            int written = 0;
            EXPECT_TRUE(test_support::wait_until([&] {
                written = times_written(program, line);
                return written >= 1;
            })) << program.child->err();
            ASSERT_TRUE(program.child->running());

            // The next change scans again, and meets the same trouble once more.
            const int before = written;
            std::ofstream(captures / "later.png") << "png";
            EXPECT_TRUE(test_support::wait_until([&] { return times_written(program, line) > before; }))
                << program.child->err();
            EXPECT_TRUE(program.child->running());
            close_window(window);
            EXPECT_EQ(program.child->wait(), 0);
            EXPECT_GT(times_written(program, line), before) << program.child->err();
        }
    }
}

TEST(hostile_capture_folder, sub_folders_removed_and_made_again_during_scans_are_no_failure) {
    test_support::temp_folder root;
    const fs::path captures = root.path() / "caps";
    fs::create_directories(captures);
    const fs::path tree = captures / "churn";
    const auto clip_listed = capture_list_look::listed_rows({{tree / "0" / "a" / "b" / "clip.webm"}}, {"clip"});
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    test_support::move_pointer(window, 10, 10);

    // Each round makes a tree of folders with recordings deep inside (a change in the capture
    // folder, which the program rescans) and removes it at once, so that scans walk folders while
    // they go. The list shows a recording once a scan has met a tree.
    std::atomic<bool> stop = false;
    std::atomic<int> rounds = 0;
    std::thread churn([&] {
        while (!stop) {
            for (int branch = 0; branch < 100; ++branch) {
                const fs::path folder = tree / std::to_string(branch) / "a" / "b";
                fs::create_directories(folder);
                std::ofstream(folder / "clip.webm") << "webm";
            }
            fs::remove_all(tree);
            ++rounds;
        }
    });
    EXPECT_TRUE(capture_list_look::window_shows(window, clip_listed, std::chrono::seconds(60)))
        << "no scan met the churning folders";
    // More scans meet folders on their way out.
    const int met = rounds;
    EXPECT_TRUE(test_support::wait_until([&] { return rounds >= met + 50; }, std::chrono::seconds(60)));
    stop = true;
    churn.join();

    EXPECT_TRUE(program.child->running()) << program.child->err();
    close_window(window);
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(times_written(program, "no line at all"), 0) << "what vanished during a scan is no failure:\n"
                                                         << program.child->err();
}

}  // namespace
