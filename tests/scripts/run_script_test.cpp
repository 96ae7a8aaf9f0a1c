// ./scripts/run.sh as a user runs it, under the test display with the program that the tests built.
// The script runs from a copy of the repository's layout in a temporary folder (the script and the
// tools linked in), so its run folder is the test's own and never a developer's.

#include "tests/app/running_program.h"
#include "tests/support/text_count.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string window_title = "Lumivane Issue Reporter";
// What start-up writes on standard error when no session bus is reachable.
const std::string notification_failures = "Error, your system is not supported!\n"
                                          "Error, your system is not compatible!\n"
                                          "Could not launch your toast notification!";
const std::string create_path = "/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processes that a process started and that still run.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(parent) / "task", error)) {
        std::istringstream list(read_file(task.path() / "children"));
        pid_t child = 0;
        while (list >> child) {
            children.push_back(child);
        }
    }
    return children;
}

std::string command_line_of(pid_t pid) {
    std::string words = read_file(fs::path("/proc") / std::to_string(pid) / "cmdline");
    std::replace(words.begin(), words.end(), '\0', ' ');
    return words;
}

// Every file and folder below the folder with its size, a hash of its bytes and its modification
// time: a folder that was removed and made again, even with the same names and bytes, differs.
using folder_snapshot = std::map<std::string, std::string>;

folder_snapshot snapshot(const fs::path& folder) {
    folder_snapshot files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        std::string look = "folder";
        if (entry.is_regular_file()) {
            const std::string bytes = read_file(entry.path());
            look = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
        look += ", changed at " + std::to_string(entry.last_write_time().time_since_epoch().count());
        files[fs::relative(entry.path(), folder).string()] = look;
    }
    return files;
}

// The repository's layout that run.sh works in: the script and the tools, and its own build/run.
class script_tree {
public:
    script_tree() {
        fs::create_directory(folder.path() / "scripts");
        fs::create_symlink(fs::path(LUMIVANE_SOURCE_DIR) / "scripts" / "run.sh", folder.path() / "scripts" / "run.sh");
        fs::create_directory_symlink(fs::path(LUMIVANE_SOURCE_DIR) / "tools", folder.path() / "tools");
    }

    std::vector<std::string> command(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {(folder.path() / "scripts" / "run.sh").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }

    // The environment of every run: the program's own surroundings, and the built program in place of
    // installing and building.
    test_support::environment_changes environment() const {
        return surroundings.environment({{"LUMIVANE_TEST_PROGRAM", LUMIVANE_BINARY}});
    }

    // Runs the script to its end.
    test_support::process_result run(const std::vector<std::string>& words) const {
        return test_support::run_process(command(words), environment());
    }

    fs::path build() const { return folder.path() / "build"; }
    fs::path captures() const { return build() / "run" / "captures"; }
    fs::path service() const { return build() / "run" / "service"; }
    fs::path storage() const { return service() / "storage"; }

    std::string service_url() const {
        std::istringstream port(read_file(service() / "port"));
        int number = 0;
        port >> number;
        return "http://127.0.0.1:" + std::to_string(number);
    }

    test_support::temp_folder folder;
    program_surroundings surroundings;
};

// A run of the script that opens the reporter window and stays until it is closed.
class open_run {
public:
    open_run(const script_tree& tree, const std::vector<std::string>& words = {})
        : child(std::make_unique<test_support::child_process>(tree.command(words), tree.environment())) {}

    // A test that fails leaves neither a window nor a service behind.
    ~open_run() {
        if (child->running()) {
            for (const pid_t pid : children_of(child->pid())) {
                kill(pid, SIGKILL);
            }
        }
    }

    // Waits for the program's window to be mapped; its id, or empty when it never came.
    std::string window(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        std::string id;
        test_support::wait_until(
            [&] {
                for (const pid_t pid : children_of(child->pid())) {
                    const std::string words = command_line_of(pid);
                    if (words.starts_with(LUMIVANE_BINARY " -") && words != LUMIVANE_BINARY " --version ") {
                        if (auto found = test_support::find_window(window_title, pid)) {
                            id = *found;
                            program = pid;
                            return true;
                        }
                    }
                }
                return !child->running();
            },
            deadline);
        return id;
    }

    // Escape closes the window; the script then ends with the program's exit code.
    std::optional<int> close(const std::string& window) {
        test_support::key_down(window, "Escape");
        test_support::key_up(window, "Escape");
        return child->wait();
    }

    std::unique_ptr<test_support::child_process> child;
    pid_t program = -1;
};

// A create request to the service, as the program's send makes it; the HTTP status, or curl's
// complaint when nothing answered.
std::string create_issue(const std::string& service_url, const std::string& body) {
    const auto answer = test_support::run_process(
        {"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Authorization: Bearer sample-token",
         "-H", "Content-Type: application/json", "--data-binary", body, service_url + create_path});
    return answer.exit_code == 0 ? answer.out : "curl " + std::to_string(answer.exit_code) + ": " + answer.err;
}

std::string issue_body(const std::string& title) {
    return R"({"description":"d","files":[{"filepath":"a.png"}],"title":")" + title + R"(","type":"bug"})";
}

TEST(run_script, a_second_run_while_the_window_is_open_hands_over_and_leaves_its_files_alone) {
    script_tree tree;
    open_run first(tree);
    const std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.child->out() << first.child->err();
    ASSERT_EQ(create_issue(tree.service_url(), issue_body("first")), "200");
    const folder_snapshot captures = snapshot(tree.captures());
    const folder_snapshot service = snapshot(tree.service());
    const auto files_ending = [&](const std::string& tail) {
        return std::count_if(captures.begin(), captures.end(), [&](const auto& file) { return file.first.ends_with(tail); });
    };
    ASSERT_EQ(files_ending(".png"), 3);
    ASSERT_EQ(files_ending(".log"), 1);
    ASSERT_TRUE(service.contains("storage/requests.jsonl"));
    // Start-up's notification step has run once its failure is written.
    ASSERT_TRUE(test_support::wait_until([&] { return first.child->err() == notification_failures; }))
        << first.child->err();

    // Any command line: none, the fresh start, one that would not parse.
    const std::vector<std::vector<std::string>> second_runs = {{}, {"--fresh"}, {"-D"}};
    for (const auto& words : second_runs) {
        SCOPED_TRACE(words.empty() ? "no options" : words.front());
        const auto second = tree.run(words);
        EXPECT_EQ(second.exit_code, 0);
        EXPECT_EQ(second.err, "Existing window found!");
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(snapshot(tree.captures()), captures);
        EXPECT_EQ(snapshot(tree.service()), service);
    }
    // Each run signalled the window once; without a session bus it says it could not notify. The
    // window writes that from its notification thread after it has answered the run.
    const std::string signalled_thrice = notification_failures + "Could not launch toast notification."
                                                                 "Could not launch toast notification."
                                                                 "Could not launch toast notification.";
    EXPECT_TRUE(test_support::wait_until([&] { return first.child->err() == signalled_thrice; }))
        << first.child->err();

    EXPECT_TRUE(first.child->running());
    EXPECT_EQ(test_support::find_window(window_title, first.program), window);
    EXPECT_EQ(create_issue(tree.service_url(), issue_body("still served")), "200");

    EXPECT_EQ(first.close(window), 0);
    EXPECT_EQ(create_issue(tree.service_url(), issue_body("late")).rfind("curl 7:", 0), 0U)
        << "the service ends with the run";
    EXPECT_EQ(test_support::occurrences(read_file(tree.storage() / "requests.jsonl"), "\"seq\""), 2U) << "and its records stay";
}

TEST(run_script, keeps_the_service_records_from_run_to_run_until_a_fresh_start_is_asked_for) {
    script_tree tree;
    for (const std::string title : {"one", "two"}) {
        SCOPED_TRACE(title);
        open_run run(tree);
        const std::string window = run.window();
        ASSERT_FALSE(window.empty()) << run.child->out() << run.child->err();
        EXPECT_EQ(create_issue(tree.service_url(), issue_body(title)), "200");
        ASSERT_EQ(run.close(window), 0);
    }
    std::istringstream log(read_file(tree.storage() / "requests.jsonl"));
    std::vector<std::pair<int, std::string>> bodies;
    for (std::string line; std::getline(log, line);) {
        const auto entry = nlohmann::json::parse(line);
        bodies.emplace_back(entry["seq"].get<int>(), read_file(tree.storage() / entry["body_file"].get<std::string>()));
    }
    const std::vector<std::pair<int, std::string>> expected = {{1, issue_body("one")}, {2, issue_body("two")}};
    EXPECT_EQ(bodies, expected) << "the second run's service numbers on from the first one's records";

    open_run fresh(tree, {"--fresh"});
    const std::string window = fresh.window();
    ASSERT_FALSE(window.empty()) << "the switch is the script's, not the program's: " << fresh.child->err();
    EXPECT_FALSE(fs::exists(tree.storage() / "requests.jsonl"));
    EXPECT_TRUE(fs::is_empty(tree.storage() / "bodies"));
    EXPECT_EQ(fresh.close(window), 0);
}

// What the README promises a tester who sent an issue to the run command's service: each upload
// lies in build/run/service/storage/uploads/<issue id>/ under the name the create request gave it.
TEST(run_script, keeps_each_upload_under_the_name_its_create_request_announced) {
    script_tree tree;
    open_run run(tree);
    const std::string window = run.window();
    ASSERT_FALSE(window.empty()) << run.child->out() << run.child->err();

    const std::string name = "shot-20250107T101500Z.png";
    const auto created = test_support::run_process(
        {"curl", "-sS", "-H", "Authorization: Bearer sample-token", "-H", "Content-Type: application/json",
         "--data-binary", R"({"description":"d","files":[{"filepath":")" + name + R"("}],"title":"t","type":"bug"})",
         tree.service_url() + create_path});
    ASSERT_EQ(created.exit_code, 0) << created.err;
    const auto answer = nlohmann::json::parse(created.out);
    const fs::path sent = tree.folder.write("sent.png", "annotated picture bytes");
    const auto uploaded =
        test_support::run_process({"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "-T", sent.string(),
                                   answer["files"][0]["upload_url"].get<std::string>()});
    EXPECT_EQ(uploaded.out, "200") << uploaded.err;
    EXPECT_EQ(read_file(tree.storage() / "uploads" / answer["id"].get<std::string>() / name),
              "annotated picture bytes");
    EXPECT_EQ(run.close(window), 0);
}

TEST(run_script, answers_help_and_version_with_the_program_s_own_words_and_nothing_else) {
    struct run_case {
        std::vector<std::string> words;
        std::vector<std::string> program_words;
    };
    const std::vector<run_case> cases = {
        {{"--help"}, {"--help"}},
        {{"-h"}, {"-h"}},
        {{"--version"}, {"--version"}},
        {{"-D", "some folder", "--help"}, {"-D", "some folder", "--help"}},
        {{"--fresh", "--version"}, {"--version"}},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.words.back());
        script_tree tree;
        const auto script = tree.run(c.words);
        const auto program = run_program(c.program_words);
        EXPECT_EQ(script.exit_code, 0);
        EXPECT_EQ(script.out, program.out);
        EXPECT_EQ(script.err, program.err);
        EXPECT_FALSE(fs::exists(tree.build())) << "no sample folder, no service";
    }
}

TEST(run_script, an_option_left_without_its_value_is_what_the_parse_error_names) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-N"}, "-N (--namespace)"},
        {{"--apikey"}, "-A (--apikey)"},
        {{"-B", "b7", "-D"}, "-D (--dir)"},
        {{"-S", "s1", "--base-url"}, "-U (--base-url)"},
    };
    for (const auto& [words, named] : cases) {
        SCOPED_TRACE(words.back());
        script_tree tree;
        const auto script = tree.run(words);
        EXPECT_EQ(script.exit_code, 1);
        EXPECT_EQ(script.err.rfind("PARSE ERROR: Argument: " + named + "\n"
                                   "             Missing a value for this argument!\n",
                                   0),
                  0U)
            << script.err;
        EXPECT_EQ(script.err.find("sample-"), std::string::npos) << script.err;
    }
}

}  // namespace
