/*
 * Checks how the program reads its command line, from three sides. Most tests start the built
 * program as a child with an argument list and environment changes, then compare its exit code,
 * standard output and standard error with whole texts or with fragments. The parsed_options
 * fixture instead parses in this process through application, so a valid line's values can be read
 * back from app_options. The last test takes those values on through send_issue to a local
 * feedback_service, to see how ids are placed in request paths. A feature-flag variable decides
 * whether the IAM user id option exists, so every start sets or clears it.
 */
#include "app/application.h"
#include "state/shared_state.h"
#include "submission/send_issue.h"
#include "tests/app/running_program.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::run_process;

// The smallest valid command line, with each required option once by its short name. Tests change
// it by position: the base URL is always the last value, so back() replaces it, and a flag's value
// sits just after the flag.
const std::vector<std::string> required = {"-D", "/tmp", "-N", "ns", "-A", "key", "-V", "v1",
                                           "-B", "b1", "-S", "s1", "-U", "http://127.0.0.1:1"};

// Takes head by value, so the caller's vector stays as it was. For example, with(required, {"-I",
// "user"}) gives the 14 required words followed by -I user, 16 in all.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// One command line and what it must produce. flag_on chooses whether the child gets the
// feature-flag variable as "1" or without a value.
struct command_line_case {
    const char* name;
    std::vector<std::string> arguments;
    bool flag_on;
    int exit_code;
    const char* on_stdout;  // a text standard output must hold, or nullptr for "empty"
    const char* on_stderr;  // likewise for standard error
};

// The parser's own report and status for every command line it settles itself.
TEST(command_line, parser_settles_bad_help_and_version) {
    // "same option twice" needs no extra setup because required already holds -B. Both IAM rows
    // run with the flag off, so the option is unknown and its name is reported as a plain
    // argument.
    const std::vector<command_line_case> cases = {
        {"nothing given", {}, false, 1, nullptr, "Required arguments missing: base-url, sessionid, buildid, versionid, apikey, namespace, dir"},
        {"one required missing", {"-D", "/tmp", "-N", "n", "-A", "a", "-V", "v", "-B", "b", "-S", "s"}, false, 1, nullptr, "Required argument missing: base-url"},
        {"iam-user-id short while off", with(required, {"-I", "user"}), false, 1, nullptr, "PARSE ERROR: Argument: -I"},
        {"iam-user-id long while off", with(required, {"--iam-user-id", "user"}), false, 1, nullptr, "PARSE ERROR: Argument: --iam-user-id"},
        {"dash v is no version switch", with(required, {"-v"}), false, 1, nullptr, "PARSE ERROR: Argument: -v"},
        {"value missing at the end", with(required, {"-P"}), false, 1, nullptr, "PARSE ERROR: Argument: -P (--playtestid)\n             Missing a value for this argument!"},
        {"same option twice", with(required, {"-B", "again"}), false, 1, nullptr, "PARSE ERROR: Argument: -B (--buildid)\n             Argument already set!"},
        {"stray word", with(required, {"word"}), false, 1, nullptr, "PARSE ERROR: Argument: word"},
        {"help", {"-h"}, false, 0, "USAGE: ", nullptr},
        {"help by long name with required options missing", {"--help"}, false, 0, "Lumivane Issue Reporter", nullptr},
        {"version", {"--version"}, false, 0, "version: 1.0", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Passes the flag variable in every row, so how the parent's environment is set up cannot
        // change which options the child accepts.
        const auto result = run_program(row.arguments, {{"LUMIVANESDK_FLAG_CREATE_SESSION_V2", row.flag_on ? std::optional<std::string>("1") : std::nullopt}});
        EXPECT_EQ(result.exit_code, row.exit_code);
        // Fragments are looked up with find, so the usage text around them may change without
        // breaking these rows.
        if (row.on_stdout == nullptr) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_NE(result.out.find(row.on_stdout), std::string::npos) << result.out;
        }
        if (row.on_stderr == nullptr) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(row.on_stderr), std::string::npos) << result.err;
            // Every failure reported on standard error must end by pointing to the full help.
            EXPECT_NE(result.err.find("For complete USAGE and HELP type:"), std::string::npos);
        }
    }
}

// Compares the whole text byte for byte, including the blank after "PARSE ERROR:" and the
// continuation lines of the wrapped brief usage.
TEST(command_line, failure_report_is_the_parsers_own_text) {
    // The library wraps its brief usage to the program path's length, so the program is started
    // through a link whose path always has the same length.
    test_support::temp_folder place;
    const std::filesystem::path program = place.path() / "lumivane-issue-reporter";
    // The link has a fixed name in its folder, and the program reports the path it was started
    // through.
    std::filesystem::create_symlink(LUMIVANE_BINARY, program);
    const program_surroundings surroundings;
    const auto result = run_process({program.string()}, surroundings.environment());
    const std::string path = program.string();
    // The program's path appears twice, once in the brief usage and once in the help hint, so both
    // are built from the link's path.
    EXPECT_EQ(result.err,
              "PARSE ERROR:  \n"
              "             Required arguments missing: base-url, sessionid, buildid, versionid, apikey, namespace, dir\n"
              "\n"
              "Brief USAGE: \n"
              "   " + path + "  -U <string> [-P\n"
              "                                        <string>] -S <string> -B <string>\n"
              "                                        -V <string> -A <string> -N <string>\n"
              "                                        -D <string> [--] [--version] [-h]\n"
              "\n"
              "For complete USAGE and HELP type: \n"
              "   " + path + " --help\n\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(command_line, help_lists_every_option_and_iam_user_id_only_while_the_flag_is_on) {
    // Flag cleared: the help must not mention the IAM option at all (checked below).
    const auto off = run_program({"--help"}, {{"LUMIVANESDK_FLAG_CREATE_SESSION_V2", std::nullopt}});
    // Each option with its own description: the namespace is no session id.
    EXPECT_NE(off.out.find("   -N <string>,  --namespace <string>\n     (required)  Namespace to use\n"), std::string::npos)
        << off.out;
    EXPECT_NE(off.out.find("   -S <string>,  --sessionid <string>\n     (required)  Session ID to use\n"), std::string::npos);
    // Counting exactly one "Session ID to use" proves the namespace option has its own description
    // and does not reuse the session's.
    EXPECT_EQ(test_support::occurrences(off.out, "Session ID to use"), 1U);
    // Option spellings and descriptions are checked as separate fragments, so a row can fail on
    // its own without hiding the others.
    for (const char* option : {"-D <string>,  --dir <string>", "-N <string>,  --namespace <string>",
                               "-A <string>,  --apikey <string>", "-V <string>,  --versionid <string>",
                               "-B <string>,  --buildid <string>", "-S <string>,  --sessionid <string>",
                               "-P <string>,  --playtestid <string>", "-U <string>,  --base-url <string>",
                               "Directory of issue files", "APIKey to use", "Version ID to use",
                               "Build ID to use", "Playtest ID to use", "Base URL", "--version", "-h,  --help",
                               "--,  --ignore_rest"}) {
        EXPECT_NE(off.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(off.out.find("iam-user-id"), std::string::npos);

    // Flag set: the same help now lists -I with its own description.
    const auto on = run_program({"--help"}, {{"LUMIVANESDK_FLAG_CREATE_SESSION_V2", "1"}});
    EXPECT_NE(on.out.find("-I <string>,  --iam-user-id <string>"), std::string::npos);
    EXPECT_NE(on.out.find("IAM User ID to use"), std::string::npos);
}

// A value that a request would carry with a control character in it is refused before anything
// starts, as the parser refuses a bad command line, and the value itself is not shown.
TEST(command_line, refuses_a_token_or_id_with_a_control_character) {
    struct row {
        const char* flag;
        const char* argument_id;
        std::string value;
    };
    // Each value puts its control character in a different place (CR LF, LF, tab, DEL, ESC, a
    // trailing LF). -P and --iam-user-id are not in required, so those two rows append the option
    // rather than replacing a value.
    const std::vector<row> rows = {
        {"-A", "-A (--apikey)", "secret-token\r\nX-Injected: 1"},
        {"-N", "-N (--namespace)", "namespace-7\nX"},
        {"-V", "-V (--versionid)", "version-7\t1"},
        {"-B", "-B (--buildid)", "build-7\x7f"},
        {"-S", "-S (--sessionid)", "session-7\x1b[0m"},
        {"-P", "-P (--playtestid)", "playtest-7\n"},
        {"--iam-user-id", "-I (--iam-user-id)", "user-7\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.argument_id);
        std::vector<std::string> arguments = required;
        // For a flag already present, the value after it is replaced: "-A" sits at index 4, so
        // "key" at index 5 becomes the bad token. Otherwise the flag and its value are appended.
        const auto given = std::find(arguments.begin(), arguments.end(), r.flag);
        if (given == arguments.end()) {
            arguments.insert(arguments.end(), {r.flag, r.value});
        } else {
            *(given + 1) = r.value;
        }
        // The flag is set in every row so that --iam-user-id is a known option and reaches the
        // value check, rather than failing as an unknown argument.
        const auto result = run_program(arguments, {{"LUMIVANESDK_FLAG_CREATE_SESSION_V2", "1"}});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        // The report must have the same shape as the parser's own errors: the option's short and
        // long name, the reason on an indented line, then the brief usage.
        EXPECT_TRUE(result.err.starts_with(std::string("PARSE ERROR: Argument: ") + r.argument_id +
                                           "\n             Value contains a control character (such as a line break)\n"
                                           "\nBrief USAGE: \n"))
            << result.err;
        EXPECT_TRUE(result.err.ends_with(std::string("For complete USAGE and HELP type: \n   ") + LUMIVANE_BINARY +
                                         " --help\n\n"))
            << result.err;
        // The part of the value before its first control character, for example "secret-token" in
        // the first row or "playtest-7" in the last. Since even this part must be absent from
        // standard error, no part of the value is echoed.
        const std::string visible_part = r.value.substr(0, r.value.find_first_of("\r\n\t\x1b\x7f"));
        EXPECT_EQ(result.err.find(visible_part), std::string::npos) << visible_part;
    }
}

// A base address that no transfer can use is refused before anything starts, with one line that
// names it without its user information and query, and says why.
TEST(command_line, refuses_a_base_url_that_no_transfer_can_use) {
    struct row {
        std::string base_url;
        std::string line;
    };
    const std::string refused = "The base URL ";
    const std::vector<row> rows = {
        {"ftp://files.example/feedback", R"("ftp://files.example/feedback" (-U) cannot be used: its scheme "ftp" is not http or https.)"},
        {"htp://127.0.0.1:9", R"("htp://127.0.0.1:9" (-U) cannot be used: its scheme "htp" is not http or https.)"},
        {"file:///etc", R"("file:///etc" (-U) cannot be used: its scheme "file" is not http or https.)"},
        {"ftp.example.com", R"("ftp.example.com" (-U) cannot be used: without a scheme it is taken for "ftp", not http or https.)"},
        {"ftp://user:secret@h/x?sig=secret", R"("ftp://h/x" (-U) cannot be used: its scheme "ftp" is not http or https.)"},
        {"https://user:secret@h:99999/x?sig=secret",
         R"("https://h:99999/x" (-U) cannot be used: it cannot be read as an address (Port number was not a decimal number between 0 and 65535).)"},
        {"http://h h/", R"("http://h h/" (-U) cannot be used: it cannot be read as an address (Bad hostname).)"},
        {"http://h\n/x", R"("http://h\x0A/x" (-U) cannot be used: it cannot be read as an address (Bad hostname).)"},
        {"", R"("" (-U) cannot be used: it cannot be read as an address (No host part in the URL).)"},
        // No host, though the addresses made from it would take their first segment for one.
        {"http://", R"("http://" (-U) cannot be used: it cannot be read as an address (No host part in the URL).)"},
        {"https://user:secret@/x?sig=secret",
         R"("https:///x" (-U) cannot be used: it cannot be read as an address (No host part in the URL).)"},
        {"http://\xFF.example/x", R"("http://\xFF.example/x" (-U) cannot be used: its host cannot be converted to an ASCII name.)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.base_url);
        std::vector<std::string> arguments = required;
        // Only the base URL changes; every other required value stays valid, so the refusal can
        // only come from the address.
        arguments.back() = r.base_url;
        const auto result = run_program(arguments);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        // The one line and nothing else: no window was made (the test display is there).
        EXPECT_EQ(result.err, refused + r.line + "\n");
        // A second guard alongside the exact text: neither the password nor the query value may
        // leak anywhere in the output.
        EXPECT_EQ(result.err.find("secret"), std::string::npos);
    }
}

// A host beyond ASCII reaches the transfers in the locale's character set: the start takes the base
// URL where the transfers can convert the host to its ASCII name, and refuses it where they cannot.
TEST(command_line, a_host_beyond_ascii_is_taken_where_the_locale_lets_the_transfers_convert_it) {
    struct row {
        const char* locale;
        std::string base_url;
        std::string err;
    };
    // Taken: start-up goes on to the window, which cannot be made without a display.
    const std::string taken = "ERROR [code: 65544] : X11: The DISPLAY environment variable is missing\n"
                              "Failed to initialize GLFW\n";
    // Builds the one-line refusal for the address as it is shown, which can differ from the
    // address given.
    const auto refused = [](const std::string& shown) {
        return "The base URL \"" + shown + "\" (-U) cannot be used: its host cannot be converted to an ASCII name.\n";
    };
    // In a UTF-8 locale the snowman and ü hosts pass, while the single byte 0xFC is not valid
    // UTF-8 and is refused. In the C locale any non-ASCII host is refused. The last row has no
    // scheme and carries user information and a query, and both are dropped from what is shown.
    const std::vector<row> rows = {
        {"C.UTF-8", "http://\u2603.net:9/api", taken},
        {"C.UTF-8", "https://b\u00FCcher.example/api", taken},
        {"C.UTF-8", "http://b\xFC" "cher.example/api", refused("http://b\\xFCcher.example/api")},
        {"C", "http://\u2603.net:9/api", refused("http://\u2603.net:9/api")},
        {"C", "u:secret@b\u00FCcher.example/api?sig=secret", refused("b\u00FCcher.example/api")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " " + r.base_url);
        std::vector<std::string> arguments = required;
        arguments.back() = r.base_url;
        // With no display variables, an accepted address fails soon after at window creation. The
        // two texts of standard error therefore tell a refused address from an accepted one
        // without opening a window.
        const auto result = run_program(arguments, {{"LC_ALL", r.locale}, {"DISPLAY", std::nullopt},
                                                    {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, r.err);
    }
}

// The values themselves, parsed in this process (a valid command line returns to the caller).
class parsed_options : public ::testing::Test {
protected:
    // setenv in a test changes this whole process, so the flag is cleared after each test to keep
    // the other tests running with it off.
    void TearDown() override { unsetenv("LUMIVANESDK_FLAG_CREATE_SESSION_V2"); }

    // Puts the program name first as argv[0] and keeps the strings in storage_, because pointers_
    // holds pointers into them for as long as application may read them. The options are copied
    // out before app goes away.
    issue_reporter::app_options parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "lumivane-issue-reporter");
        storage_ = arguments;
        pointers_.clear();
        for (std::string& argument : storage_) {
            // data() on a non-const string gives the mutable char* that an argv array holds.
            pointers_.push_back(argument.data());
        }
        issue_reporter::application app(static_cast<int>(pointers_.size()), pointers_.data());
        app.parse_command_line();
        return *app.options;
    }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

TEST_F(parsed_options, required_options_fill_their_fields_and_leave_the_rest_empty) {
    const auto options = parse(required);
    EXPECT_EQ(options.issue_dir, "/tmp");
    EXPECT_EQ(options.namespace_name, "ns");
    EXPECT_EQ(options.api_key, "key");
    EXPECT_EQ(options.version_id, "v1");
    EXPECT_EQ(options.build_id, "b1");
    EXPECT_EQ(options.session_id, "s1");
    EXPECT_EQ(options.base_url, "http://127.0.0.1:1");
    EXPECT_EQ(options.playtest_id, "");
    EXPECT_EQ(options.iam_user_id, "");
    EXPECT_EQ(options.game_id, "");
}

// Values are passed as single argv entries with no shell in between, so the blanks in "/tmp/a
// folder with blanks" and "p 1" never split them.
TEST_F(parsed_options, long_names_in_any_order_with_values_kept_whole) {
    const auto options = parse({"--base-url", "http://h", "--sessionid", "s", "--buildid", "b",
                                "--versionid", "v", "--apikey", "a", "--namespace", "n",
                                "--dir", "/tmp/a folder with blanks", "--playtestid", "p 1"});
    EXPECT_EQ(options.issue_dir, "/tmp/a folder with blanks");
    EXPECT_EQ(options.playtest_id, "p 1");
    EXPECT_EQ(options.version_id, "v");
    EXPECT_EQ(parse(with(required, {"-P", "p 1"})).playtest_id, "p 1");
}

TEST_F(parsed_options, iam_user_id_counts_only_while_the_flag_is_on) {
    // The parse runs in this process, so the flag must be set here, before parse, for -I and
    // --iam-user-id to be known.
    setenv("LUMIVANESDK_FLAG_CREATE_SESSION_V2", "1", 1);
    EXPECT_EQ(parse(with(required, {"--iam-user-id", "user-7"})).iam_user_id, "user-7");
    EXPECT_EQ(parse(with(required, {"-I", "user-8"})).iam_user_id, "user-8");
    // When the option is not given, the field stays empty.
    EXPECT_EQ(parse(required).iam_user_id, "");
}

// Addresses that the transfers can use stay accepted: without a scheme the transfers take http.
TEST_F(parsed_options, base_urls_that_the_transfers_can_use_are_accepted) {
    // Upper-case scheme, no scheme, host with port only, a bracketed IPv6 host, and user
    // information with a query: each must come back in base_url exactly as given.
    for (const char* base_url : {"http://127.0.0.1:9", "HTTPS://h/api/", "u", "127.0.0.1:9", "localhost:8080/api",
                                 "http://[::1]:9", "http://user:secret@h/?sig=s"}) {
        std::vector<std::string> arguments = required;
        arguments.back() = base_url;
        EXPECT_EQ(parse(arguments).base_url, base_url);
    }
}

TEST_F(parsed_options, an_empty_value_and_bytes_beyond_ascii_are_accepted) {
    EXPECT_EQ(parse(with(required, {"-P", ""})).playtest_id, "");
    // Bytes above 0x7F, including the two-byte sequence C2 85, pass through unchanged.
    EXPECT_EQ(parse(with(required, {"-P", "caf\xc3\xa9 \xc2\x85"})).playtest_id, "caf\xc3\xa9 \xc2\x85");
}

// Ids from the command line reach the service each as one path segment, whatever they hold.
TEST_F(parsed_options, ids_reach_the_service_as_single_encoded_segments) {
    struct row {
        const char* namespace_name;
        const char* segment;
    };
    // '/' and '?' become %2F and %3F, so "../../../admin" stays a single segment. ".." alone
    // becomes %2E%2E. ':', '@', '+' and ',' are left as they are.
    for (const row r : {row{"../../../admin/x?y=", "..%2F..%2F..%2Fadmin%2Fx%3Fy="}, row{"..", "%2E%2E"},
                        row{"team:qa@x+1,2", "team:qa@x+1,2"}}) {
        SCOPED_TRACE(r.namespace_name);
        // A new service for each row, so requests() holds only this row's two requests.
        feedback_service service;
        // The token comes from the service so that the Authorization header can be matched. The
        // version's blank, the build's '#' and the session's unreserved characters each test a
        // different encoding case.
        auto options = parse({"-D", "/tmp", "-N", r.namespace_name, "-A", service.token, "-V", "1.0 beta", "-B",
                              "b#1", "-S", "s-1_x.y~z", "-U", service.base_url()});
        issue_reporter::issue_window window;
        // send_issue writes to standard output, and the output is captured only to keep the test
        // log quiet.
        testing::internal::CaptureStdout();
        issue_reporter::send_issue(&window, options, {}, {});
        testing::internal::GetCapturedStdout();

        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 2U);
        const std::string segment = r.segment;
        // First a lookup of the build under profiling: "b#1" must reach it as b%231, because a
        // bare '#' would cut off the rest of the path.
        EXPECT_EQ(requests[0].path, "/profiling/public/namespaces/" + segment + "/builds/b%231");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + service.token);
        EXPECT_EQ(requests[1].path,
                  "/feedback/public/namespaces/" + segment + "/versions/1.0%20beta/builds/b%231/sessions/s-1_x.y~z/feedbacks");
        // web_issue_url and issue_id are shared state guarded by state_mutex, so they are read
        // only while holding it.
        std::lock_guard lock(issue_reporter::state_mutex);
        EXPECT_EQ(issue_reporter::web_issue_url,
                  service.base_url() + "/admin/games/lumivane-sample-game/version/1.0%20beta/builds/b%231/sessions/"
                                       "s-1_x.y~z/issues/" + issue_reporter::issue_id);
    }
}

}  // namespace
