/*
 * Tests where the program makes its log folder. Each test runs the built binary as a child process
 * with a temp capture folder. It waits for the program's window, closes it with Escape, then
 * checks the tree under HOME, or under the working folder when HOME is not set. A folder that
 * cannot be made must end start-up with exit code 1 and the filesystem error on stderr.
 */
#include "tests/app/running_program.h"

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> program_arguments(const fs::path& captures) {
    // The same arguments in every test; only the capture folder changes.
    return {LUMIVANE_BINARY, "-D", captures.string(), "-N", "ns", "-A", "key", "-V", "v1",
            "-B", "b1", "-S", "s1", "-U", "http://127.0.0.1:9"};
}

// Lets the program finish start-up and closes it with a released Escape; its exit code.
std::optional<int> run_until_closed(test_support::child_process& program) {
    std::string window;
    test_support::wait_until([&] {
        if (auto found = test_support::find_window("Lumivane Issue Reporter", program.pid())) {
            window = *found;
            return true;
        }
        // The wait also ends if the program exits first; then window stays empty and its exit code
        // is returned without sending keys.
        return !program.running();
    });
    if (window.empty()) {
        return program.wait();
    }
    // Key events are handled in the frame loop, which starts only after the whole start-up.
    test_support::key_down(window, "Escape");
    test_support::key_up(window, "Escape");
    return program.wait();
}

// Every entry under the folder with its size (files) and modification time.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const fs::path& folder) {
    std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> entries;
    // The folder itself is recorded with its time, so an entry added or removed directly in it
    // changes the snapshot.
    entries[folder] = {0, fs::last_write_time(folder)};
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Directories get size 0; files are compared by size and modification time, and any new or
        // removed path changes the map.
        entries[entry.path()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return entries;
}

TEST(log_folder, is_created_with_its_parents_under_the_home_folder) {
    test_support::temp_folder home;
    test_support::temp_folder captures;
    const program_surroundings surroundings;
    test_support::child_process program(program_arguments(captures.path()),
                                        surroundings.environment({{"HOME", home.path().string()}}),
                                        surroundings.working.path());
    EXPECT_EQ(run_until_closed(program), 0) << program.err();
    EXPECT_TRUE(fs::is_directory(home.path() / ".lumivane" / "log" / "issue_reporter"));
    // No log file is opened in it.
    EXPECT_TRUE(fs::is_empty(home.path() / ".lumivane" / "log" / "issue_reporter"));
}

TEST(log_folder, is_left_unchanged_when_it_exists) {
    test_support::temp_folder home;
    test_support::temp_folder captures;
    // An earlier log and an unrelated file; comparing with the snapshot fails on any entry added,
    // removed, resized or touched.
    home.write(".lumivane/log/issue_reporter/lumivane_issue_reporter_20250107T231500Z.log", "earlier run\n");
    home.write(".lumivane/notes.txt", "mine");
    const auto before = snapshot(home.path() / ".lumivane");

    const program_surroundings surroundings;
    test_support::child_process program(program_arguments(captures.path()),
                                        surroundings.environment({{"HOME", home.path().string()}}),
                                        surroundings.working.path());
    EXPECT_EQ(run_until_closed(program), 0) << program.err();
    EXPECT_EQ(snapshot(home.path() / ".lumivane"), before);
}

TEST(log_folder, is_made_under_the_working_folder_without_a_home_folder) {
    test_support::temp_folder working;
    test_support::temp_folder captures;
    // env -C starts the program in the working folder, and HOME is given no value, so the folder
    // must appear under the working folder.
    std::vector<std::string> argv = {"env", "-C", working.path().string()};
    for (std::string& argument : program_arguments(captures.path())) {
        argv.push_back(std::move(argument));
    }
    const program_surroundings surroundings;
    test_support::child_process program(argv, surroundings.environment({{"HOME", std::nullopt}}));
    EXPECT_EQ(run_until_closed(program), 0) << program.err();
    EXPECT_TRUE(fs::is_directory(working.path() / ".lumivane" / "log" / "issue_reporter"));
}

TEST(log_folder, that_cannot_be_created_ends_start_up_with_the_error_text_and_exit_code_one) {
    test_support::temp_folder home;
    test_support::temp_folder captures;
    // A file where the .lumivane folder would go makes create_directories fail with "Not a
    // directory".
    home.write(".lumivane", "a file in the folder's place");
    const program_surroundings surroundings;
    const auto result = test_support::run_process(program_arguments(captures.path()),
                                                  surroundings.environment({{"HOME", home.path().string()}}),
                                                  std::chrono::seconds(30), surroundings.working.path());
    EXPECT_EQ(result.exit_code, 1);
    // The whole of stderr is the error text and one newline, and stdout stays empty.
    EXPECT_EQ(result.err, "filesystem error: create_directories: Not a directory [" + home.path().string() +
                              "/.lumivane/log/issue_reporter]\n");
    EXPECT_EQ(result.out, "");
}

}  // namespace
