#include "submission/send_issue.h"

#include "foundation/file_helpers.h"
#include "foundation/picture_body.h"
#include "state/attachment_index.h"
#include "state/shared_state.h"
#include "submission/http_client.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace issue_reporter {
namespace {

namespace fs = std::filesystem;
using stream_pointer = std::shared_ptr<stream_utils::default_underlying_stream>;

// The shared values the send flow writes, read under the lock.
struct shared_snapshot {
    std::uint32_t page = 0;
    std::string hint;
    float progress = 0.0F;
    std::uint32_t sending = 0;
    std::string issue_id;
    std::string web_url;
    std::int32_t selected = 0;
    bool editor_on = false;
    bool hint_is_error = false;
};

shared_snapshot snapshot(const issue_window& window) {
    std::lock_guard lock(state_mutex);
    return {window.page, status_hint, send_progress, sending, issue_id, web_issue_url, selected_item,
            annotation_editor_on, hint_is_error};
}

constexpr std::uint32_t page_value(issue_page page) { return static_cast<std::uint32_t>(page); }

// Standard output without the read callback's lines, whose number follows the library's chunk size.
std::string without_read_lines(const std::string& out) {
    std::string kept;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(start, end - start);
        if (!line.starts_with("Reading data. Read request:")) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

// The create answer as the flow printed it.
std::string printed_answer(const std::string& out) {
    const std::size_t begin = out.find("Response: ");
    if (begin == std::string::npos) {
        return {};
    }
    const std::size_t end = out.find("\n\n", begin);
    return out.substr(begin + 10, end - begin - 10);
}

// Lowers the limit on open files of this process for as long as it lives.
class open_file_limit {
public:
    explicit open_file_limit(rlim_t files) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = files;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~open_file_limit() { setrlimit(RLIMIT_NOFILE, &saved); }
    open_file_limit(const open_file_limit&) = delete;
    open_file_limit& operator=(const open_file_limit&) = delete;

private:
    rlimit saved{};
};

std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A small picture as a PNG file's bytes.
std::string png_bytes(unsigned char shade) {
    const std::vector<unsigned char> pixels(8 * 8 * 4, shade);
    int length = 0;
    unsigned char* png = encode_png_to_memory(8, 8, pixels.data(), 8 * 4, &length);
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(length));
    std::free(png);
    return bytes;
}

// A folder on another file system than `beside`, made for one test and removed after it; empty when
// this machine has no such place that may be written to.
class folder_on_another_file_system {
public:
    explicit folder_on_another_file_system(const fs::path& beside) {
        struct stat here {};
        if (::stat(beside.c_str(), &here) != 0) {
            return;
        }
        for (const char* candidate : {"/dev/shm", "/run/user", "/var/tmp", "/tmp"}) {
            struct stat there {};
            if (::stat(candidate, &there) != 0 || there.st_dev == here.st_dev) {
                continue;
            }
            std::string pattern = std::string(candidate) + "/lumivane-elsewhere-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
    }
    ~folder_on_another_file_system() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    folder_on_another_file_system(const folder_on_another_file_system&) = delete;
    folder_on_another_file_system& operator=(const folder_on_another_file_system&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class send_issue_flow : public testing::Test {
protected:
    void SetUp() override {
        reset_shared_state();
        window.page = page_value(issue_page::sending);
    }

    void TearDown() override {
        http_transfer_limits = saved_limits;
        reset_shared_state();
    }

    static void reset_shared_state() {
        std::lock_guard lock(state_mutex);
        clear_attachments();
        capture_dates.clear();
        issue_title = "Tree floats";
        issue_description = "The tree by the bridge floats\nabove the \"ground\".";
        issue_type = 1;
        status_hint = initial_status_hint;
        hint_is_error = false;
        send_progress = 0.0F;
        sending = 0;
        issue_id.clear();
        web_issue_url.clear();
        selected_item = 3;
        annotation_editor_on = true;
    }

    app_options options_for(const feedback_service& service) const {
        app_options options;
        options.base_url = service.base_url();
        options.namespace_name = "ns";
        options.api_key = service.token;
        options.version_id = "v1";
        options.build_id = "b1";
        options.session_id = "s1";
        options.issue_dir = captures.path().string();
        return options;
    }

    fs::path capture(const std::string& relative, const std::string& content) const {
        return captures.write(relative, content);
    }

    // The capture folder's files into the attachment list, as the window does.
    void scan() { window.refresh_attachments(scan_issue_files(captures.path().c_str())); }

    // What the send action hands the worker: the included attachments' paths and bytes.
    struct send_input {
        std::vector<fs::path> paths;
        std::vector<stream_pointer> streams;
    };
    static send_input included_attachments() {
        send_input input;
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            if (!item.included) {
                continue;
            }
            const std::string bytes = feedback_service::read_file(item.path);
            auto stream = std::make_shared<stream_utils::default_underlying_stream>(bytes.size());
            stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            input.paths.push_back(item.path);
            input.streams.push_back(stream);
        }
        return input;
    }

    void send(app_options& options) {
        send_input input = included_attachments();
        send_issue(&window, options, input.paths, std::move(input.streams));
    }

    // What the send action hands the worker for files that it does not draw: their paths, and an
    // empty stream for each, so that the worker reads the files themselves.
    static send_input included_files() {
        send_input input;
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            if (item.included) {
                input.paths.push_back(item.path);
                input.streams.push_back(nullptr);
            }
        }
        return input;
    }

    // Included flag of the item whose path ends in `relative`, if such an item exists.
    std::optional<bool> included(const std::string& relative) const {
        const fs::path wanted = captures.path() / relative;
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            if (item.path == wanted) {
                return item.included;
            }
        }
        return std::nullopt;
    }

    std::vector<fs::path> attachment_paths() const {
        std::vector<fs::path> paths;
        std::lock_guard lock(state_mutex);
        for (const attachment_item& item : attachments) {
            paths.push_back(item.path.lexically_relative(captures.path()));
        }
        return paths;
    }

    bool exists(const std::string& relative) const { return fs::exists(captures.path() / relative); }

    test_support::temp_folder captures;
    issue_window window;
    const transfer_limits saved_limits = http_transfer_limits;
};

TEST_F(send_issue_flow, three_uploads_advance_the_progress_stage_by_stage) {
    feedback_service service({"--hold", "upload"});
    capture("a-20250107T101500Z.png", "first");
    capture("b-20250107T101600Z.png", "second");
    capture("c-20250107T101700Z.webm", "third");
    scan();
    app_options options = options_for(service);

    send_input input = included_attachments();
    ASSERT_EQ(input.paths.size(), 3U);
    std::thread worker([&] { send_issue(&window, options, input.paths, std::move(input.streams)); });

    // Each upload is held by the service once its body arrived: the bar then shows that stage's end.
    const float expected[] = {0.5F + 0.5F / 3.0F, 0.5F + 0.5F * 2.0F / 3.0F, 1.0F};
    for (int upload = 1; upload <= 3; ++upload) {
        EXPECT_TRUE(service.wait_for_requests(2 + upload));
        const shared_snapshot during = snapshot(window);
        EXPECT_FLOAT_EQ(during.progress, expected[upload - 1]) << "upload " << upload;
        EXPECT_EQ(during.hint, "Uploading files...");
        EXPECT_EQ(during.sending, 1U);
        EXPECT_EQ(during.page, page_value(issue_page::sending));
        service.release("upload", upload);
    }
    worker.join();

    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.progress, 1.0F);
    EXPECT_EQ(after.hint, "Upload finished");
    EXPECT_EQ(after.page, page_value(issue_page::issue_created));
    EXPECT_EQ(after.sending, 0U);
    EXPECT_EQ(after.selected, -1);
    EXPECT_FALSE(after.editor_on);
}

TEST_F(send_issue_flow, the_service_receives_the_lookup_the_create_body_and_each_file) {
    feedback_service service({"--platform-id", "-12"});
    capture("\xc3\xa9t\xc3\xa9-20250107T101500Z.PNG", std::string("\x89PNG\r\n\0bytes", 12));  // "été"
    capture("game-20250107T101500Z.log", "line one\nline two\n");
    capture("clips/clip-20250107T101500Z.webm", "");  // an empty body is uploaded too
    capture("notes.txt", "never listed");
    scan();
    app_options options = options_for(service);
    const send_input input = included_attachments();
    ASSERT_EQ(input.paths.size(), 3U);

    testing::internal::CaptureStdout();
    send(options);
    const std::string out = testing::internal::GetCapturedStdout();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/profiling/public/namespaces/ns/builds/b1");

    // Content type and bytes by file name; the request lists the files in attachment-list order.
    const std::map<std::string, std::pair<std::string, std::string>> files = {
        {"\xc3\xa9t\xc3\xa9-20250107T101500Z.PNG", {"image/png", std::string("\x89PNG\r\n\0bytes", 12)}},
        {"game-20250107T101500Z.log", {"text/plain", "line one\nline two\n"}},
        {"clip-20250107T101500Z.webm", {"video/webm", ""}},
    };
    std::string file_list;
    for (const fs::path& path : input.paths) {
        file_list += (file_list.empty() ? "" : ",") + (R"({"filepath":")" + path.filename().string() + R"("})");
    }
    const auto& create = requests[1];
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.path, "/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks");
    EXPECT_EQ(create.body, R"({"description":"The tree by the bridge floats\nabove the \"ground\".","engine_id":0,)"
                           R"("files":[)" + file_list + R"(],"platform_id":-12,"title":"Tree floats","type":"bug"})");
    std::vector<std::pair<std::string, std::string>> create_headers;
    for (const auto& header : create.headers) {
        if (header.first == "accept" || header.first == "Content-Type" || header.first == "Authorization") {
            create_headers.push_back(header);
        }
    }
    EXPECT_EQ(create_headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"accept", "application/json"},
                                  {"Content-Type", "application/json"},
                                  {"Authorization", "Bearer " + service.token}}));

    // The answer as printed: the upload addresses without their signed query part.
    const std::string shown = printed_answer(out);
    const auto answer = nlohmann::json::parse(shown, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << out;
    const std::string id = answer.value("id", "");
    ASSERT_FALSE(id.empty());
    std::string expected_out = "Step 1 request complete:Response: " + shown + "\n\n";
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string address = service.base_url() + "/uploads/" + id + "/" + std::to_string(i);
        EXPECT_EQ(answer["files"][i]["upload_url"], address);
        expected_out += "uploading file: " + address + "...\n\nuploading file done\n";
    }
    EXPECT_EQ(without_read_lines(out), expected_out);
    EXPECT_EQ(out.find("signature"), std::string::npos) << out;
    // The library asks for the body in chunks of its own size; each read writes its line.
    EXPECT_NE(out.find("Reading data. Read request:65536. Read: 12\n"), std::string::npos) << out;

    for (std::size_t i = 0; i < input.paths.size(); ++i) {
        const auto& upload = requests[2 + i];
        const auto& [content_type, bytes] = files.at(input.paths[i].filename().string());
        EXPECT_EQ(upload.method, "PUT");
        EXPECT_TRUE(upload.path.starts_with("/uploads/" + id + "/" + std::to_string(i) + "?expires=")) << upload.path;
        EXPECT_EQ(upload.header("Content-Type"), content_type);
        EXPECT_EQ(upload.header("accept"), "*/*");
        EXPECT_EQ(upload.header("Content-Length"), std::to_string(bytes.size()));
        EXPECT_FALSE(upload.header("Authorization"));
        EXPECT_EQ(service.uploaded_bytes(upload), bytes);
    }

    // The web address is made from the answer; the worker's options keep the game id.
    EXPECT_EQ(options.game_id, "lumivane-sample-game");
    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.issue_id, id);
    EXPECT_EQ(after.web_url, service.base_url() + "/admin/games/lumivane-sample-game/version/v1/builds/b1/sessions/s1/issues/" + id);
    EXPECT_EQ(after.hint, "Upload finished");
    EXPECT_FALSE(after.hint_is_error);
}

TEST_F(send_issue_flow, moves_what_was_uploaded_into_sent_except_logs_and_rescans) {
    feedback_service service;
    capture("a-20250107T101500Z.png", "new a");
    capture("game-20250107T101500Z.log", "log");
    capture("sent/old-20250101T101500Z.png", "sent before");  // included below, sent again, not moved
    capture("level/tree-20250107T101500Z.png", "no sent folder beside it");
    capture("boss/fight-20250107T101500Z.h264", "has a sent folder");
    fs::create_directories(captures.path() / "boss" / "sent");
    capture("excluded-20250107T101500Z.png", "left out");
    scan();
    capture("sent/a-20250107T101500Z.png", "old a");  // replaced by the moved one
    {
        std::lock_guard lock(state_mutex);
        for (attachment_item& item : attachments) {
            const std::string name = item.path.filename().string();
            if (name.starts_with("old-")) {
                item.included = true;
            }
            if (name.starts_with("excluded-")) {
                item.included = false;
            }
        }
        selected_item = 2;
    }
    app_options options = options_for(service);
    const send_input input = included_attachments();
    ASSERT_EQ(input.paths.size(), 5U);
    send(options);

    EXPECT_EQ(service.requests().size(), 2U + 5U);
    EXPECT_FALSE(exists("a-20250107T101500Z.png"));
    EXPECT_EQ(feedback_service::read_file(captures.path() / "sent/a-20250107T101500Z.png"), "new a");
    EXPECT_TRUE(exists("game-20250107T101500Z.log"));
    EXPECT_TRUE(exists("sent/old-20250101T101500Z.png"));
    EXPECT_FALSE(exists("sent/sent"));
    EXPECT_TRUE(exists("level/tree-20250107T101500Z.png"));
    EXPECT_TRUE(exists("boss/sent/fight-20250107T101500Z.h264"));
    EXPECT_FALSE(exists("boss/fight-20250107T101500Z.h264"));
    EXPECT_TRUE(exists("excluded-20250107T101500Z.png"));

    // The list was emptied and filled again from the folder as it is now.
    std::vector<fs::path> listed = attachment_paths();
    std::sort(listed.begin(), listed.end());
    std::vector<fs::path> on_disk;
    const auto scanned = scan_issue_files(captures.path().c_str());
    ASSERT_TRUE(scanned);
    for (const fs::path& path : *scanned) {
        on_disk.push_back(path.lexically_relative(captures.path()));
    }
    std::sort(on_disk.begin(), on_disk.end());
    EXPECT_EQ(listed, on_disk);
    EXPECT_EQ(included("sent/a-20250107T101500Z.png"), false);
    EXPECT_EQ(included("game-20250107T101500Z.log"), true);
    EXPECT_EQ(included("level/tree-20250107T101500Z.png"), true);
    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.selected, -1);
    EXPECT_FALSE(after.editor_on);
    EXPECT_EQ(after.sending, 0U);
}

TEST_F(send_issue_flow, an_issue_without_attachments_sends_an_empty_list_and_completes) {
    feedback_service service;
    {
        std::lock_guard lock(state_mutex);
        issue_type = 5;
    }
    app_options options = options_for(service);
    send(options);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2U);
    const auto body = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(body["files"], nlohmann::json::array());
    EXPECT_EQ(body["type"], "suggestion");
    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.progress, 1.0F);
    EXPECT_EQ(after.hint, "Upload finished");
    EXPECT_EQ(after.page, page_value(issue_page::issue_created));
    EXPECT_FALSE(after.issue_id.empty());
    EXPECT_EQ(after.sending, 0U);
}

TEST_F(send_issue_flow, a_create_request_that_fails_gives_the_form_back_and_says_why) {
    struct failing_service {
        std::string what;
        std::vector<std::string> switches;
        std::string err;    // what the console's error stream got before the line that says why
        std::string why;    // the reason in that line and in the hint
        std::string check = "";  // what to check on the command line, in both; "{base}": the service's address
        bool again = true;  // whether the hint offers to send again
    };
    const std::string refused_line = "curl_easy_perform() failed: Couldn't connect to server\n";
    const std::string timeout_line = "curl_easy_perform() failed: Timeout was reached\n";
    const std::string too_long_line = "curl_easy_perform() failed: Maximum file size exceeded\n";
    const std::string unreadable = "the feedback service's answer could not be read";
    test_support::temp_folder answers;
    const std::vector<failing_service> cases = {
        // A service that is down may be up again; a wrong address stays wrong. The address is shown
        // without its user information and query.
        {"refused connection", {}, refused_line + refused_line, "the feedback service cannot be reached",
         " Check the base URL \"http://127.0.0.1:1/api\" given with -U."},
        {"no such page", {}, "", "the feedback service answered with status 404",
         " Check the base URL \"{base}/nowhere\" given with -U.", false},
        {"an error answer", {"--fail", "create"}, "", "the feedback service answered with status 500"},
        {"a wrong token", {"--token", "another"}, "", "the feedback service refused the token (status 401)",
         " Check the token given with -A.", false},
        {"a token that may not create", {"--forbid", "create"}, "", "the feedback service refused the token (status 403)",
         " Check the token given with -A.", false},
        {"no answer", {"--stall", "create"}, timeout_line, "the feedback service did not answer in time"},
        {"an answer trickling in past the deadline", {"--trickle", "create"}, timeout_line,
         "the feedback service did not answer in time"},
        {"an answer without end", {"--endless", "create"}, too_long_line, unreadable},
        {"not JSON", {"--answer", "create=" + answers.write("html", "<html>Bad gateway</html>").string()}, "",
         unreadable},
        {"no files", {"--answer", "create=" + answers.write("no files", R"({"id":"i","game_id":"g"})").string()}, "",
         unreadable},
        {"an element without upload_url",
         {"--answer", "create=" + answers.write("partial", R"({"id":"i","files":[{"filepath":"a.png"}]})").string()},
         "", unreadable},
        {"text after the answer",
         {"--answer", "create=" + answers.write("trailing", R"({"id":"i","files":[{"filepath":"a.png",)"
                                                            R"("upload_url":"http:\/\/u:secret@h\/up?sig=secret"},)"
                                                            R"({"upload_url":"h:1/up\u003fsig=secret"}]} and more)")
                                      .string()},
         "", unreadable},
    };
    capture("a-20250107T101500Z.png", "a");
    http_transfer_limits.answer_bytes = 1 << 20;
    for (const failing_service& c : cases) {
        SCOPED_TRACE(c.what);
        // A short deadline only where the service holds its answer back, so that the others do not
        // race a busy machine.
        const bool held_back = !c.switches.empty() && (c.switches[0] == "--stall" || c.switches[0] == "--trickle");
        http_transfer_limits.request_deadline = held_back ? std::chrono::seconds(2) : saved_limits.request_deadline;
        reset_shared_state();
        window.page = page_value(issue_page::sending);
        scan();
        feedback_service service(c.switches);
        app_options options = options_for(service);
        std::string check = c.check;
        if (c.what == "refused connection") {
            options.base_url = "http://user:secret@127.0.0.1:1/api?sig=secret";
        } else if (c.what == "no such page") {
            check.replace(check.find("{base}"), 6, options.base_url);
            options.base_url.insert(std::string("http://").size(), "tester:secret@");
            options.base_url += "/nowhere";
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        send(options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(out.starts_with("Step 1 request complete:Response: ")) << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << out;
        EXPECT_EQ(err.find("secret"), std::string::npos) << err;
        EXPECT_EQ(out.find("uploading file"), std::string::npos);
        const std::string line = "The issue was not created: " + c.why + "." + check;
        EXPECT_EQ(err, c.err + line + "\n");
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, line + (c.again ? " Press SEND to try again." : ""));
        EXPECT_TRUE(after.hint_is_error);
        EXPECT_EQ(after.progress, 0.0F);
        EXPECT_EQ(after.sending, 0U);
        EXPECT_EQ(after.selected, -1);
        EXPECT_FALSE(after.editor_on);
        EXPECT_EQ(after.page, page_value(issue_page::create_issue));
        EXPECT_TRUE(exists("a-20250107T101500Z.png"));
        EXPECT_FALSE(exists("sent"));
        for (const auto& request : service.requests()) {
            EXPECT_NE(request.method, "PUT");
        }
    }
}

// A hostile or broken service names the upload addresses: only web transfers are made, nothing is
// written outside the transfers themselves, and no signature reaches the console.
TEST_F(send_issue_flow, upload_addresses_of_a_hostile_answer_write_nothing_and_fail_their_uploads) {
    test_support::temp_folder elsewhere;
    const fs::path target = elsewhere.write("bashrc", "the tester's own file");
    const std::string file_address = "file://" + target.string();
    struct hostile {
        std::string what;
        std::string upload_url;  // "{upload:0}" is a valid address on the service
        std::vector<std::string> switches;
        std::string err;
    };
    const std::vector<hostile> cases = {
        {"a local file", file_address + "?sig=secret", {},
         "curl_easy_perform() failed: Unsupported protocol\nCould not upload a.png: the transfer failed.\n"},
        {"another protocol", "ftp://127.0.0.1:1/up/0?sig=secret", {},
         "curl_easy_perform() failed: Unsupported protocol\nCould not upload a.png: the transfer failed.\n"},
        {"a redirect to a local file", "{upload:0}", {"--redirect", "upload=" + file_address},
         "Could not upload a.png: the service answered 302.\n"},
        {"escaped, unreachable", R"(http:\/\/127.0.0.1:1\/up\/0\u003fsig=secret)", {},
         "curl_easy_perform() failed: Couldn't connect to server\nCould not upload a.png: the transfer failed.\n"},
        {"without a scheme, unreachable", "127.0.0.1:1/up/0?sig=secret", {},
         "curl_easy_perform() failed: Couldn't connect to server\nCould not upload a.png: the transfer failed.\n"},
        {"with user information, unreachable", "http://user:secret@127.0.0.1:1/up/0", {},
         "curl_easy_perform() failed: Couldn't connect to server\nCould not upload a.png: the transfer failed.\n"},
    };
    test_support::temp_folder answers;
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        reset_shared_state();
        captures.write("a.png", "a screenshot");
        scan();
        const std::string answer = R"({"id":"i","game_id":"g","files":[{"filepath":"a.png","upload_url":")" +
                                   c.upload_url + "\"}]}";
        std::vector<std::string> switches = {"--answer", "create=" + answers.write(c.what, answer).string()};
        switches.insert(switches.end(), c.switches.begin(), c.switches.end());
        feedback_service service(switches);
        app_options options = options_for(service);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        send(options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(feedback_service::read_file(target), "the tester's own file");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out.find("secret"), std::string::npos) << out;
        EXPECT_EQ(out.find("signature="), std::string::npos) << out;
        EXPECT_TRUE(exists("a.png"));
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, "The file could not be uploaded. It stays in the capture folder, to be sent again.");
        EXPECT_TRUE(after.hint_is_error);
        EXPECT_EQ(after.page, page_value(issue_page::issue_created));
        EXPECT_EQ(after.sending, 0U);
    }
}

TEST_F(send_issue_flow, a_refused_upload_keeps_its_file_included_and_says_so) {
    feedback_service service({"--fail", "upload:2"});
    capture("a-20250107T101500Z.png", "a");
    capture("b-20250107T101500Z.png", "b");
    capture("c-20250107T101500Z.png", "c");
    scan();
    app_options options = options_for(service);
    testing::internal::CaptureStderr();
    send(options);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "Could not upload b-20250107T101500Z.png: the service answered 500.\n");
    EXPECT_TRUE(exists("sent/a-20250107T101500Z.png"));
    EXPECT_TRUE(exists("b-20250107T101500Z.png"));
    EXPECT_TRUE(exists("sent/c-20250107T101500Z.png"));
    EXPECT_EQ(included("b-20250107T101500Z.png"), true);
    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.hint, "1 of 3 files could not be uploaded. It stays in the capture folder, to be sent again.");
    EXPECT_TRUE(after.hint_is_error);
    EXPECT_EQ(after.page, page_value(issue_page::issue_created));
    EXPECT_EQ(after.progress, 1.0F);
    EXPECT_EQ(after.sending, 0U);
}

TEST_F(send_issue_flow, a_capture_that_arrives_during_the_send_is_not_moved) {
    feedback_service service({"--hold", "upload:1"});
    capture("a-20250107T101500Z.png", "a");
    scan();
    app_options options = options_for(service);
    send_input input = included_attachments();
    std::thread worker([&] { send_issue(&window, options, input.paths, std::move(input.streams)); });

    EXPECT_TRUE(service.wait_for_requests(3));
    capture("late-20250107T101900Z.png", "arrived while sending");
    scan();  // the window's watcher adds it, included
    service.release("upload", 1);
    worker.join();

    EXPECT_TRUE(exists("sent/a-20250107T101500Z.png"));
    EXPECT_TRUE(exists("late-20250107T101900Z.png"));
    EXPECT_EQ(included("late-20250107T101900Z.png"), true);
}

TEST_F(send_issue_flow, answer_lists_that_do_not_pair_with_the_files_fail_the_unpaired_ones) {
    struct mismatch {
        std::string what;
        std::string answer;
        std::vector<bool> moved;  // a.png, b.png
        std::size_t uploads;
        std::string err;
        std::string hint;
    };
    const std::vector<mismatch> cases = {
        {"fewer addresses than files",
         R"({"id":"i","game_id":"g","files":[{"filepath":"a.png","upload_url":"{upload:0}"}]})",
         {true, false}, 1, "Could not upload b.png: the service gave no upload address for it.\n",
         "1 of 2 files could not be uploaded. It stays in the capture folder, to be sent again."},
        // Every file went: the address left over fails none of them.
        {"more addresses than files",
         R"({"id":"i","game_id":"g","files":[{"filepath":"a.png","upload_url":"{upload:0}"},)"
         R"({"filepath":"b.png","upload_url":"{upload:1}"},{"filepath":"c.png","upload_url":"{upload:2}"}]})",
         {true, true}, 2, "The service gave an upload address with no file for it.\n", "Upload finished"},
        {"no file names",
         R"({"id":"i","game_id":"g","files":[{"upload_url":"{upload:0}"},{"upload_url":"{upload:1}"}]})",
         {false, false}, 0,
         "Could not upload a.png: the service gave no file name for it.\n"
         "Could not upload b.png: the service gave no file name for it.\n",
         "None of the 2 files could be uploaded. They stay in the capture folder, to be sent again."},
    };
    test_support::temp_folder answers;
    for (const mismatch& c : cases) {
        SCOPED_TRACE(c.what);
        reset_shared_state();
        captures.write("a.png", "a");
        captures.write("b.png", "b");
        fs::remove_all(captures.path() / "sent");
        scan();
        feedback_service service({"--answer", "create=" + answers.write(c.what, c.answer).string()});
        app_options options = options_for(service);
        testing::internal::CaptureStderr();
        send(options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);

        EXPECT_EQ(service.requests().size(), 2U + c.uploads);
        EXPECT_EQ(exists("sent/a.png"), c.moved[0]);
        EXPECT_EQ(exists("sent/b.png"), c.moved[1]);
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, c.hint);
        EXPECT_EQ(after.hint_is_error, c.hint != "Upload finished");
        EXPECT_EQ(after.progress, 1.0F);
        EXPECT_EQ(after.page, page_value(issue_page::issue_created));
    }
}

TEST_F(send_issue_flow, text_that_is_not_utf8_gives_the_form_back_with_an_error_naming_the_file) {
    struct row {
        const char* what;
        std::string title;
        std::string file;
        std::string playtest_id;
        std::string hint;
    };
    const std::vector<row> rows = {
        {"a title", "caf\xe9", "a.png", "", "The issue could not be sent: its title or description is not UTF-8."},
        {"a file name", "Title", "caf\xe9-\xc3\xa9\xed\xa0\x80.png", "",
         "The issue could not be sent: the file name caf?-\xc3\xa9???.png is not UTF-8."},
        {"the playtest id", "Title", "a.png", "pt\xff", "The issue could not be sent: its playtest or user id is not UTF-8."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_shared_state();
        fs::remove_all(captures.path());
        fs::create_directories(captures.path());
        clear_attachments();
        capture(r.file, "bytes");
        scan();
        {
            std::lock_guard lock(state_mutex);
            issue_title = r.title;
        }
        feedback_service service;
        app_options options = options_for(service);
        options.playtest_id = r.playtest_id;
        testing::internal::CaptureStderr();
        send(options);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(err.starts_with("The issue could not be encoded: ")) << err;
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1U);  // the build lookup only
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, r.hint);
        EXPECT_TRUE(after.hint_is_error);
        EXPECT_EQ(after.page, page_value(issue_page::create_issue));
        EXPECT_EQ(after.sending, 0U);
        EXPECT_EQ(after.progress, 0.0F);
        EXPECT_TRUE(exists(r.file));
    }
}

// A "sent" folder that cannot be made: the hint tells of it, but never hides an upload failure.
TEST_F(send_issue_flow, a_sent_folder_that_cannot_be_made_is_told_after_any_upload_failure) {
    struct row {
        const char* what;
        std::vector<std::string> switches;
        std::string hint;
    };
    const std::vector<row> rows = {
        {"every upload accepted", {}, "The files were sent but could not be moved to the sent folder."},
        {"one upload refused", {"--fail", "upload:2"},
         "1 of 2 files could not be uploaded, and the sent ones could not be moved to the sent folder."},
        {"every upload refused", {"--fail", "upload"},
         "None of the 2 files could be uploaded. They stay in the capture folder, to be sent again."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_shared_state();
        capture("a.png", "a");
        capture("b.png", "b");
        capture("sent", "a file where the folder should be");
        scan();
        feedback_service service(r.switches);
        app_options options = options_for(service);
        testing::internal::CaptureStderr();
        send(options);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_NE(err.find("Could not make the folder " + (captures.path() / "sent").string() + ": "), std::string::npos)
            << err;
        EXPECT_EQ(service.requests().size(), 4U);
        EXPECT_TRUE(exists("a.png"));
        EXPECT_TRUE(exists("b.png"));
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, r.hint);
        EXPECT_TRUE(after.hint_is_error);
        EXPECT_EQ(after.page, page_value(issue_page::issue_created));
        EXPECT_EQ(after.sending, 0U);
    }
}


// Logs are never moved to "sent", so they gather in a folder used for weeks: a send may carry more
// files than the process may have open at once. Each body is opened for its own upload only.
TEST_F(send_issue_flow, a_send_with_more_logs_than_files_may_be_open_uploads_them_all) {
    feedback_service service;
    // Room for the transfers' own sockets and whatever the library opens besides.
    constexpr std::size_t headroom = 32;
    constexpr std::size_t logs = 3 * headroom;
    std::map<std::string, std::string> contents;
    for (std::size_t i = 0; i < logs; ++i) {
        const std::string name = "game-" + std::to_string(i) + ".log";
        contents[name] = "log line " + std::to_string(i) + "\n";
        capture(name, contents[name]);
    }
    scan();
    app_options options = options_for(service);
    send_input input = included_files();
    ASSERT_EQ(input.paths.size(), logs);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        const open_file_limit limit(open_descriptors() + headroom);
        send_issue(&window, options, input.paths, std::move(input.streams));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2U + logs);
    const auto body = nlohmann::json::parse(requests[1].body);
    for (std::size_t i = 0; i < logs; ++i) {
        const std::string name = body["files"][i]["filepath"];
        EXPECT_EQ(service.uploaded_bytes(requests[2 + i]), contents.at(name)) << name;
    }
    const shared_snapshot after = snapshot(window);
    EXPECT_EQ(after.hint, "Upload finished");
    EXPECT_FALSE(after.hint_is_error);
    EXPECT_EQ(after.page, page_value(issue_page::issue_created));
}

// What moves to "sent" is the file that went out. One replaced or written to while it was being
// sent holds content that never went: it stays, included, to be sent again. One gone before its
// turn is an upload that failed.
TEST_F(send_issue_flow, a_file_changed_during_the_send_stays_to_be_sent_again) {
    const auto rename_over = [](const fs::path& path, const std::string& bytes) {
        const fs::path beside = path.parent_path() / ".replacement";
        std::ofstream(beside, std::ios::binary) << bytes;
        fs::rename(beside, path);
    };
    const auto append = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    };
    const auto remove = [](const fs::path& path, const std::string&) { fs::remove(path); };
    struct row {
        const char* what;
        std::string name;
        std::string before;
        std::string held;  // the step of the service during which the file changes
        std::function<void(const fs::path&, const std::string&)> change;
        std::string changed_with;
        std::string on_disk;  // what the file then holds
        std::string err;
        std::string hint;
    };
    const std::vector<row> rows = {
        {"a recording renamed over during its upload", "clip.webm", "first take", "upload", rename_over,
         "second take", "second take", "", "Upload finished"},
        {"a screenshot renamed over during its upload", "shot.png", png_bytes(10), "upload", rename_over,
         png_bytes(200), png_bytes(200), "", "Upload finished"},
        {"a recording written to during its upload", "clip.webm", "first take", "upload", append, " and more",
         "first take and more", "", "Upload finished"},
        {"a recording removed before its upload", "clip.webm", "first take", "create", remove, "", "",
         "Could not upload clip.webm: the file could not be read.\n", "The file could not be uploaded."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_shared_state();
        fs::remove_all(captures.path());
        fs::create_directories(captures.path());
        const fs::path path = capture(r.name, r.before);
        scan();
        feedback_service service({"--hold", r.held + ":1"});
        app_options options = options_for(service);
        send_input input = included_files();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::thread worker([&] { send_issue(&window, options, input.paths, std::move(input.streams)); });
        // A held upload has its whole body at the service already.
        EXPECT_TRUE(service.wait_for_requests(r.held == "upload" ? 3 : 2));
        r.change(path, r.changed_with);
        service.release(r.held, 1);
        worker.join();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);

        const auto requests = service.requests();
        if (r.held == "upload") {
            ASSERT_EQ(requests.size(), 3U);
            if (!has_extension(path, {".png"})) {
                EXPECT_EQ(service.uploaded_bytes(requests[2]), r.before);
            }
            EXPECT_EQ(feedback_service::read_file(path), r.on_disk);
        } else {
            EXPECT_EQ(requests.size(), 2U);
        }
        EXPECT_FALSE(exists("sent/" + r.name));
        EXPECT_EQ(included(r.name), r.held == "upload" ? std::optional<bool>(true) : std::nullopt);
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, r.hint);
        EXPECT_EQ(after.page, page_value(issue_page::issue_created));
    }
}

// A "sent" folder on another file system, where no rename can go: the tester is told, on the page
// and on the error stream, and the file stays in the list to be sent again.
TEST_F(send_issue_flow, a_move_that_fails_is_told_and_the_file_stays_to_be_sent_again) {
    const folder_on_another_file_system elsewhere(captures.path());
    if (elsewhere.path().empty()) {
        GTEST_SKIP() << "no folder on another file system may be written to";
    }
    fs::create_directory_symlink(elsewhere.path(), captures.path() / "sent");
    struct row {
        const char* what;
        std::vector<std::string> switches;
        std::string err;
        std::string hint;
    };
    const std::string cross_device = ": Invalid cross-device link\n";
    const std::string a_line = "Could not move " + (captures.path() / "a.png").string() + " to the sent folder" + cross_device;
    const std::string b_line = "Could not move " + (captures.path() / "b.webm").string() + " to the sent folder" + cross_device;
    const std::vector<row> rows = {
        {"every upload accepted", {}, a_line + b_line, "The files were sent but could not be moved to the sent folder."},
        {"one upload refused", {"--fail", "upload:2"}, "Could not upload b.webm: the service answered 500.\n" + a_line,
         "1 of 2 files could not be uploaded, and the sent ones could not be moved to the sent folder."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_shared_state();
        capture("a.png", png_bytes(10));
        capture("b.webm", "recording");
        scan();
        feedback_service service(r.switches);
        app_options options = options_for(service);
        send_input input = included_files();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        send_issue(&window, options, input.paths, std::move(input.streams));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);

        EXPECT_TRUE(exists("a.png"));
        EXPECT_TRUE(exists("b.webm"));
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        EXPECT_EQ(included("a.png"), true);
        EXPECT_EQ(included("b.webm"), true);
        const shared_snapshot after = snapshot(window);
        EXPECT_EQ(after.hint, r.hint);
        EXPECT_TRUE(after.hint_is_error);
        EXPECT_EQ(after.page, page_value(issue_page::issue_created));
        EXPECT_EQ(after.sending, 0U);
    }
}

}  // namespace
}  // namespace issue_reporter
