#include "tests/app/running_program.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

// The real program over a capture folder that fights back: whatever a scan meets, the program says
// so on the error stream, keeps its window and ends normally.

namespace {

namespace fs = std::filesystem;

const std::string no_notifications =
    "Error, your system is not supported!\n"
    "Error, your system is not compatible!\n"
    "Could not launch your toast notification!";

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

// How many times the line follows start-up's own texts on the error stream; -1 when anything else is
// there.
int times_written(const running_program& program, const std::string& line) {
    std::string err = program.child->err();
    if (!err.starts_with(no_notifications)) {
        return -1;
    }
    err.erase(0, no_notifications.size());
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
            if (at_start) {
                c.make(captures);
            }
            running_program program(captures.string(), {}, {}, {}, c.launcher);
            const std::string window = program.window();
            ASSERT_FALSE(window.empty()) << program.child->err();
            const std::string line = c.line(captures);
            if (!at_start) {
                ASSERT_TRUE(test_support::wait_until([&] { return times_written(program, line) == 0; }))
                    << program.child->err();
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
    running_program program(captures.string());
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.child->err();
    ASSERT_TRUE(test_support::wait_until([&] { return program.child->err() == no_notifications; }));

    // Each round makes a tree of folders, has the program scan it (a rename in the capture folder is
    // a change) and removes the tree at once, so that the scan walks folders while they go.
    std::ofstream(captures / "flag.png") << "png";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        const fs::path tree = captures / "churn";
        for (int branch = 0; branch < 100; ++branch) {
            const fs::path folder = tree / std::to_string(branch) / "a" / "b";
            fs::create_directories(folder);
            std::ofstream(folder / "clip.webm") << "webm";
        }
        const fs::path flags[] = {captures / "flag.png", captures / "flag2.png"};
        fs::rename(flags[round % 2], flags[(round + 1) % 2]);
        fs::remove_all(tree);
    }
    EXPECT_TRUE(program.child->running()) << program.child->err();
    close_window(window);
    EXPECT_EQ(program.child->wait(), 0);
    EXPECT_EQ(program.child->err(), no_notifications) << "what vanished during a scan is no failure";
}

}  // namespace
