/*
 * Tests scan_capture_folder and rescan_captures on folders that resist reading. Restrictions that
 * would harm the test process, such as switching user or lowering the open-file limit, are applied
 * in a forked child. The child runs the scan and writes its outcome and relative paths to one file
 * and its error stream to another, and the parent parses both. hostile_folder places four readable
 * captures before, after and beside the trouble, so each test can check that only the bad entry is
 * left out. The fixture resets the shared state around each test and reads the attachment list
 * under state_mutex.
 */
#include "state/capture_rescan.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include "tests/support/shared_state_reset.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

// The rescan of the capture folder over folders that fight back: every failure is a line on the
// error stream, and what can be listed is listed.

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;
using outcome = capture_scan::outcome;

// The user and group id that as_nobody gives the child.
constexpr uid_t nobody = 65534;

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one scan found, relative to the folder, and what it wrote on the error stream.
struct scan_seen {
    // Left at scanned when parsing fails; the child's exit status is checked separately.
    outcome result = outcome::scanned;
    std::vector<std::string> files;
    std::string err;
};

// Scans in a child process that first takes on a restriction (another user, fewer open files), so
// that the restriction cannot touch the test.
scan_seen scan_in_child(const fs::path& folder, const std::function<bool()>& restrict) {
    test_support::temp_folder out;
    const fs::path err_file = out.path() / "err";
    const fs::path found_file = out.path() / "found";
    // After fork only the child runs the scan, so the restriction and any crash stay out of the
    // test runner.
    const pid_t child = fork();
    if (child == 0) {
        // Both opened before the restriction, which may shut the child out of the test's folder.
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int written = open(found_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Sends the scan's error lines into the err file, which is read back as the error stream.
        dup2(err, STDERR_FILENO);
        close(err);
        // Exit 3 marks a restriction that could not be applied, for example without privilege to
        // change user.
        if (!restrict()) {
            _exit(3);
        }
        std::string found;
        try {
            const capture_scan scan = scan_capture_folder(folder.string());
            // Format: first line is the outcome as an integer, then one path per line, relative to
            // the scanned folder.
            found = std::to_string(static_cast<int>(scan.result)) + "\n";
            for (const fs::path& file : scan.files) {
                found += file.lexically_relative(folder).string() + "\n";
            }
        } catch (...) {
            _exit(5);  // never back into the test runner
        }
        // A short write exits with 4, so a truncated list cannot pass for a complete one.
        const bool whole = write(written, found.data(), found.size()) == static_cast<ssize_t>(found.size());
        close(written);
        _exit(whole ? 0 : 4);
    }
    int status = 0;
    // The parent blocks until the child ends; a non-zero or abnormal exit fails the test but
    // parsing still goes on.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scanning child failed";
    scan_seen seen;
    std::istringstream found(read_file(found_file));
    int result = 0;
    found >> result;
    seen.result = static_cast<outcome>(result);
    std::string line;
    // Consumes the rest of the outcome's line so that the loop starts at the first path.
    std::getline(found, line);
    while (std::getline(found, line)) {
        seen.files.push_back(line);
    }
    // Sorted so that it compares directly with good_captures, which is in sorted order.
    std::sort(seen.files.begin(), seen.files.end());
    seen.err = read_file(err_file);
    return seen;
}

bool no_restriction() { return true; }

// Group first: once the user id is no longer privileged, setgid would be refused.
bool as_nobody() { return setgid(nobody) == 0 && setuid(nobody) == 0; }

std::function<bool()> open_files_at_most(rlim_t limit) {
    return [limit] {
        // Soft and hard limits are both lowered, so the child cannot raise them again.
        const rlimit low{limit, limit};
        return setrlimit(RLIMIT_NOFILE, &low) == 0;
    };
}

// A capture folder with good captures before and after where the trouble goes (in name order and
// in depth), readable by everyone so that another user can walk it.
struct hostile_folder {
    test_support::temp_folder root;
    fs::path captures = root.path() / "caps";

    hostile_folder() {
        // Opens the root to other users, so that the user the child switches to can reach caps at
        // all.
        fs::permissions(root.path(), fs::perms(0755));
        // a.png sorts before any trouble and zz/late.log after it, while temp and sent put
        // captures one level down.
        for (const char* file : {"a.png", "temp/rec.webm", "sent/old.png", "zz/late.log"}) {
            root.write(std::string("caps/") + file, "x");
        }
    }
};

std::string last_listed(const fs::path& folder) {
    std::string last;
    // The result is the order directory_iterator actually yields, which the standard leaves
    // unspecified; the deep-folder setup needs that real order.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        last = entry.path().filename().string();
    }
    return last;
}

// Sorted, relative paths of the four captures hostile_folder writes.
const std::vector<std::string> good_captures = {"a.png", "sent/old.png", "temp/rec.webm", "zz/late.log"};

std::string skipped(const fs::path& path, const char* reason) {
    // The exact line the scan writes for each entry it has to leave out.
    return "Skipped \"" + path.string() + "\" while scanning the capture folder: " + reason + "\n";
}

TEST(scan_capture_folder, leaves_out_only_what_cannot_be_read_and_names_it) {
    struct hostile_case {
        const char* what;
        std::function<fs::path(const hostile_folder&)> make;  // returns the path the line must name
        std::function<bool()> restrict;
        const char* reason;
    };
    const std::vector<hostile_case> cases = {
        {"a link to itself with a capture's name",
         [](const hostile_folder& f) {
             // A link named self.log that points to itself, so resolving it fails with a loop
             // error.
             fs::create_symlink("self.log", f.captures / "self.log");
             return f.captures / "self.log";
         },
         no_restriction, "Too many levels of symbolic links"},
        {"a sub-folder the user cannot read",
         [](const hostile_folder& f) {
             f.root.write("caps/locked/hidden.png", "x");
             // Mode 0 locks out ordinary users; a privileged user ignores it, hence the switch to
             // another user.
             fs::permissions(f.captures / "locked", fs::perms(0));
             return f.captures / "locked";
         },
         as_nobody, "Permission denied"},
        {"folders nested deeper than the open-file limit",
         [](const hostile_folder& f) {
             // A sibling listed after each sub-folder keeps its parent open while the walk is inside.
             fs::path deep = f.captures / "deep";
             // 40 levels against a limit of 24 descriptors, so the walk runs out part-way down.
             for (int level = 0; level < 40; ++level) {
                 fs::create_directories(deep / "d");
                 // Adds x0, x1 and so on until d is no longer last in the listing, so each level's
                 // iterator still holds entries when it enters d.
                 for (int sibling = 0; last_listed(deep) == "d"; ++sibling) {
                     std::ofstream(deep / ("x" + std::to_string(sibling))) << "x";
                 }
                 deep /= "d";
             }
             std::ofstream(deep / "bottom.png") << "x";
             return deep;  // only the folder that the limit stops is named; see below
         },
         open_files_at_most(24), "Too many open files"},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        hostile_folder folder;
        const fs::path named = c.make(folder);
        const scan_seen seen = scan_in_child(folder.captures, c.restrict);
        // Leaving out an entry does not turn the whole scan into a failure.
        EXPECT_EQ(seen.result, outcome::scanned);
        EXPECT_EQ(seen.files, good_captures) << "everything else is still listed";
        if (std::string(c.reason) == "Too many open files") {
            // The limit stops one level part-way down; exactly that folder is named.
            EXPECT_TRUE(seen.err.starts_with("Skipped \"" + (folder.captures / "deep").string() + "/d/"))
                << seen.err;
            EXPECT_TRUE(seen.err.ends_with("\" while scanning the capture folder: Too many open files\n"))
                << seen.err;
            EXPECT_EQ(std::count(seen.err.begin(), seen.err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(seen.err, skipped(named, c.reason));
        }
    }
}

TEST(scan_capture_folder, a_folder_that_cannot_be_read_itself_gives_nothing_and_says_so) {
    hostile_folder folder;
    // The capture folder itself is unreadable, unlike a locked sub-folder, which only costs one
    // line.
    fs::permissions(folder.captures, fs::perms(0));
    const scan_seen locked = scan_in_child(folder.captures, as_nobody);
    EXPECT_EQ(locked.result, outcome::unreadable);
    EXPECT_TRUE(locked.files.empty());
    EXPECT_EQ(locked.err, "Could not scan the capture folder \"" + folder.captures.string() + "\": Permission denied\n");

    const fs::path missing = folder.root.path() / "missing";
    const scan_seen gone = scan_in_child(missing, no_restriction);
    // A missing folder is its own outcome and writes nothing.
    EXPECT_EQ(gone.result, outcome::missing);
    EXPECT_EQ(gone.err, "") << "the attachment list reports a missing folder";
}

TEST(scan_capture_folder, keeps_the_walk_order_of_the_standard_scan) {
    test_support::temp_folder captures;
    captures.write("b.png");
    // A folder named like a capture must be walked into and its contents listed.
    captures.write("old.log/inner.png");
    captures.write("temp/rec.webm");
    captures.write("temp/deeper/x.h264");
    const capture_scan scan = scan_capture_folder(captures.path().string());
    std::vector<fs::path> walk;
    // Built in the same process right after the scan, so both walks see the same directory order.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(captures.path())) {
        if (entry.is_regular_file()) {
            walk.push_back(entry.path());
        }
    }
    EXPECT_EQ(scan.files, walk) << "a folder's contents come right after its own entry";
    EXPECT_EQ(scan.files.size(), 4U) << "the folder old.log is walked into, not listed";
}

TEST(scan_capture_folder, folders_that_vanish_during_the_walk_are_no_failure) {
    test_support::temp_folder captures;
    captures.write("a.png");
    std::atomic<bool> stop = false;
    // Alternates between churn0 and churn1, filling one with 50 deep branches while deleting the
    // other, so folders appear and vanish throughout each scan.
    std::thread churn([&] {
        for (int round = 0; !stop; ++round) {
            const fs::path tree = captures.path() / ("churn" + std::to_string(round % 2));
            for (int branch = 0; branch < 50; ++branch) {
                captures.write(tree.filename().string() + "/" + std::to_string(branch) + "/a/b/clip.webm", "x");
            }
            fs::remove_all(captures.path() / ("churn" + std::to_string((round + 1) % 2)));
        }
    });
    // Any line on the error stream fails, so a vanished folder must not produce a Skipped line.
    testing::internal::CaptureStderr();
    // Enough scans to meet the churn at every step of a walk; the deadline only bounds a slow build.
    int scans = 0;
    bool always_found_the_capture = true;
    // Stops at 150 scans or 60 seconds; the count check below fails if the deadline cut the run
    // short.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         scans < 150 && std::chrono::steady_clock::now() < until; ++scans) {
        const capture_scan scan = scan_capture_folder(captures.path().string());
        // a.png must be found exactly once in every scan, not just once overall.
        always_found_the_capture = always_found_the_capture && scan.result == outcome::scanned &&
                                   std::count(scan.files.begin(), scan.files.end(), captures.path() / "a.png") == 1;
    }
    // stop is set before join, or the churn loop would never end.
    stop = true;
    churn.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(always_found_the_capture);
    EXPECT_EQ(scans, 150);
}

class capture_rescan : public ::testing::Test {
protected:
    // The attachment list and related values are shared state, so each test starts and leaves it
    // empty.
    void SetUp() override { test_support::reset_shared_state(); }
    void TearDown() override { test_support::reset_shared_state(); }

    std::vector<std::string> listed() {
        // attachments is guarded by state_mutex, like every read of it here.
        std::lock_guard<std::mutex> lock(state_mutex);
        std::vector<std::string> names;
        for (const attachment_item& item : attachments) {
            names.push_back(item.path.filename().string());
        }
        return names;
    }

    issue_window ui;
};

TEST_F(capture_rescan, a_folder_that_cannot_be_read_leaves_the_list_as_it_was_for_merge_and_rebuild) {
    test_support::temp_folder root;
    const fs::path captures = root.path() / "caps";
    root.write("caps/a.png");
    root.write("caps/temp/rec.webm");
    // Called without a kind, the rescan fills the list that later steps must leave untouched.
    ASSERT_TRUE(rescan_captures(ui, captures.string()));
    ASSERT_EQ(listed(), (std::vector<std::string>{"a.png", "rec.webm"}));

    // The folder's path now loops: it cannot even be looked at.
    fs::rename(captures, root.path() / "away");
    // A relative link named caps that points to caps resolves to itself, so even looking at the
    // folder fails with a loop error.
    fs::create_symlink("caps", captures);
    for (const rescan_kind kind : {rescan_kind::merge, rescan_kind::rebuild}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rescan_captures(ui, captures.string(), kind));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Could not scan the capture folder \"" + captures.string() + "\": Too many levels of symbolic links\n");
        // Neither merge nor rebuild clears the list when the folder cannot be read.
        EXPECT_EQ(listed(), (std::vector<std::string>{"a.png", "rec.webm"}));
    }

    fs::remove(captures);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rescan_captures(ui, captures.string(), rescan_kind::rebuild));
    // Once the path is gone, rebuild fails with a different message, and the list still keeps both
    // entries.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot find files_input.\n");
    EXPECT_EQ(listed().size(), 2U);
}

TEST_F(capture_rescan, a_bad_entry_costs_one_line_per_rescan_and_hides_nothing_else) {
    test_support::temp_folder captures;
    captures.write("a.png");
    fs::create_symlink("self.log", captures.path() / "self.log");
    // Built once because every rescan must write this same line again.
    const std::string line = skipped(captures.path() / "self.log", "Too many levels of symbolic links");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(rescan_captures(ui, captures.path().string()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);

    captures.write("sent/b.png");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rescan_captures(ui, captures.path().string()));
    // The failure is not remembered between rescans, and the new capture in sent/ is still listed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << "the next rescan tries again";
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(capture_rescan, rebuild_starts_the_list_afresh_and_merge_keeps_what_is_gone) {
    test_support::temp_folder captures;
    captures.write("a.png");
    captures.write("b.png");
    ASSERT_TRUE(rescan_captures(ui, captures.path().string()));
    fs::remove(captures.path() / "a.png");
    // Merge keeps a.png on the list although its file is gone.
    ASSERT_TRUE(rescan_captures(ui, captures.path().string(), rescan_kind::merge));
    EXPECT_EQ(listed().size(), 2U);
    ASSERT_TRUE(rescan_captures(ui, captures.path().string(), rescan_kind::rebuild));
    EXPECT_EQ(listed(), (std::vector<std::string>{"b.png"}));
}

}  // namespace
