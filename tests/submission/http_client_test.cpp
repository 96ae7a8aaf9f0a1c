/*
 * Exercises http_client against a feedback_service started inside each test, which records every
 * request it gets so that method, path, own header lines and body can be compared with what the
 * client was told to send. Each client is set up with set_url, set_method and the header, body or
 * stream setters before perform, and the result is read from service.requests(), response(),
 * status_code() or timed_out(). read_callback is also called directly, with the client as its user
 * pointer, to check chunking and progress reports without a transfer. All clients share the
 * process-wide http_transfer_limits, so tests that shorten it use a fixture that puts it back.
 */
#include "submission/http_client.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace issue_reporter {
namespace {

using stream_utils::default_underlying_stream;

// Builds an upload stream constructed with the byte count and holding exactly these bytes, for
// set_upload_stream; the client then reads its body from it through read_callback.
std::shared_ptr<default_underlying_stream> stream_of(const std::string& bytes) {
    auto stream = std::make_shared<default_underlying_stream>(bytes.size());
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return stream;
}

// The header lines the library adds on its own, which the tests leave out of their comparisons.
bool library_header(const std::string& name) {
    // Names are compared exactly, so the lower-case accept line that set_accept sends is not
    // filtered out and can be checked in the header setter test.
    return name == "Host" || name == "Accept" || name == "Expect";
}

// Keeps the remaining lines in the order received, duplicates included, because the tests compare
// whole sequences rather than sets of lines.
std::vector<std::pair<std::string, std::string>> own_headers(const feedback_service::request& request) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& header : request.headers) {
        if (!library_header(header.first)) {
            lines.push_back(header);
        }
    }
    return lines;
}

using header_lines = std::vector<std::pair<std::string, std::string>>;

// add_header and add_header_line both append. A repeated name is sent again rather than replaced,
// and the pre-formatted line arrives split into a name and a value like the other lines.
TEST(http_client, get_sends_exactly_the_added_lines_in_order_and_no_body) {
    feedback_service service;
    http_client client;
    client.set_url(service.base_url() + "/anything");
    client.set_method("GET");
    client.add_header("X-Second", "2");
    client.add_header_line("X-First: 1");
    client.add_header("X-Second", "again");
    EXPECT_TRUE(client.perform());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/anything");
    EXPECT_EQ(own_headers(requests[0]), (header_lines{{"X-Second", "2"}, {"X-First", "1"}, {"X-Second", "again"}}));
    EXPECT_EQ(requests[0].body_length, 0U);
}

// The method string is matched exactly, so lower or mixed case, a trailing space and the empty
// string all end up as a GET. For each of the seven requests, neither the body nor the upload
// stream is sent and no Content-Length line appears.
TEST(http_client, only_post_and_put_written_exactly_so_carry_a_body) {
    feedback_service service;
    for (const std::string method : {"post", "Post", "put", "PUT ", "GET", "DELETE", ""}) {
        http_client client;
        client.set_url(service.base_url() + "/method");
        client.set_method(method);
        client.set_body("a body");
        client.set_upload_stream(stream_of("a stream"));
        EXPECT_TRUE(client.perform()) << method;
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 7U);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body_length, 0U);
        EXPECT_FALSE(request.header("Content-Length"));
    }
}

// An empty body is still sent as an explicit Content-Length of 0, and its Content-Type is kept.
TEST(http_client, post_sends_its_body_and_an_empty_one_as_empty) {
    feedback_service service;
    for (const std::string body : {"{\"a\":1}", ""}) {
        http_client client;
        client.set_url(service.base_url() + "/post");
        client.set_method("POST");
        client.set_body(body);
        client.set_content_type("application/json");
        EXPECT_TRUE(client.perform());
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    // Seven bytes: the brace, the quoted a, the colon, the 1 and the closing brace.
    EXPECT_EQ(requests[0].header("Content-Length"), "7");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body_length, 0U);
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
}

// set_content_length is the only source of the length line here. The stream is read in pieces, and
// each piece prints a console line and calls the progress callback with the bytes sent so far and
// the announced total.
TEST(http_client, put_announces_the_given_length_once_and_sends_the_stream) {
    feedback_service service;
    std::string mebibyte(1048576, '\0');
    for (std::size_t i = 0; i < mebibyte.size(); ++i) {
        // A pattern with period 251, which no power-of-two buffer size divides, so a chunk sent
        // twice or out of place would not match the expected body.
        mebibyte[i] = static_cast<char>(i * 7 % 251);
    }
    http_client client;
    client.set_url(service.base_url() + "/put");
    client.set_method("PUT");
    client.set_content_length(mebibyte.size());
    client.set_upload_stream(stream_of(mebibyte));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    client.set_progress_callback([&](std::uint64_t sent, std::uint64_t total) { reports.emplace_back(sent, total); });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(client.perform());
    const std::string out = testing::internal::GetCapturedStdout();

    // One line and one report per read, the reports counting up to the whole body.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{1048576}, std::uint64_t{1048576}));
    // Pairs sort by sent bytes first. Because the total stays fixed at 1048576, this checks that
    // the sent count never goes down.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // Every read that reports also prints one line, so the newline count of the captured stdout
    // must equal the number of reports.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(reports.size()));
    EXPECT_TRUE(out.starts_with("Reading data. Read request:")) << out;
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "PUT");
    // The announced length appears exactly once, and no other line of the client's own goes out
    // with this PUT.
    EXPECT_EQ(own_headers(requests[0]), (header_lines{{"Content-Length", "1048576"}}));
    EXPECT_EQ(requests[0].body, mebibyte);
}

// A zero length given through set_content_length is still sent as a header, and the empty stream
// is never read.
TEST(http_client, empty_upload_announces_zero_and_sends_nothing) {
    feedback_service service;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    http_client client;
    client.set_url(service.base_url() + "/put");
    client.set_method("PUT");
    client.set_content_length(0);
    client.set_upload_stream(stream_of(""));
    client.set_progress_callback([&](std::uint64_t sent, std::uint64_t total) { reports.emplace_back(sent, total); });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(client.perform());
    const std::string out = testing::internal::GetCapturedStdout();

    // This libcurl asks for no byte of a body announced as empty, so nothing is read or reported.
    EXPECT_EQ(out, "");
    // No report arrives either, so a caller cannot count on a final progress call for an empty
    // upload.
    EXPECT_TRUE(reports.empty());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(own_headers(requests[0]), (header_lines{{"Content-Length", "0"}}));
    EXPECT_EQ(requests[0].body_length, 0U);
}

// Calls the static read_callback as libcurl would, with size times count as the request and the
// client as the user pointer, so chunking can be checked without any transfer.
TEST(http_client, read_callback_hands_over_chunks_and_reports_each_read) {
    const std::string hundred(100, 'x');
    http_client client;
    client.set_upload_stream(stream_of(hundred));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    client.set_progress_callback([&](std::uint64_t sent, std::uint64_t total) { reports.emplace_back(sent, total); });

    char buffer[64];
    std::vector<std::size_t> returned;
    testing::internal::CaptureStdout();
    for (int call = 0; call < 3; ++call) {
        returned.push_back(http_client::read_callback(buffer, 1, sizeof buffer, &client));
    }
    // A request of no bytes is answered at once, without a line or a report.
    returned.push_back(http_client::read_callback(buffer, 0, sizeof buffer, &client));
    const std::string out = testing::internal::GetCapturedStdout();

    // The 100 bytes come out in 64-byte requests as 64, then the remaining 36, then 0 for the end
    // of the body. The request of zero bytes also returns 0.
    EXPECT_EQ(returned, (std::vector<std::size_t>{64, 36, 0, 0}));
    // The third read, which returns nothing, still reports (100, 100) and prints a line. Each
    // total is the full 100 bytes of the stream, not the size of the request.
    EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{64, 100}, {100, 100}, {100, 100}}));
    EXPECT_EQ(out,
              "Reading data. Read request:64. Read: 64\n"
              "Reading data. Read request:64. Read: 36\n"
              "Reading data. Read request:64. Read: 0\n");
}

// With no upload stream set, read_callback returns 0 at once, which libcurl takes as the end of
// the body, and it neither prints nor reports.
TEST(http_client, read_callback_without_a_stream_ends_the_body_at_once) {
    http_client client;
    bool reported = false;
    client.set_progress_callback([&](std::uint64_t, std::uint64_t) { reported = true; });
    char buffer[16];
    testing::internal::CaptureStdout();
    EXPECT_EQ(http_client::read_callback(buffer, 1, sizeof buffer, &client), 0U);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(reported);
}

// Each setter adds its own named line, in call order. set_accept writes its name in lower case,
// and an empty token still yields the value Bearer followed by a space.
TEST(http_client, header_setters_add_their_prefixes_and_an_empty_token_still_goes_out) {
    feedback_service service;
    http_client client;
    client.set_url(service.base_url() + "/profiling/public/namespaces/ns/builds/b");
    client.set_method("GET");
    client.set_accept("application/json");
    client.set_bearer_token("");
    client.set_content_type("text/plain");
    EXPECT_TRUE(client.perform());
    // The service refuses the missing token but the transfer itself succeeded.
    EXPECT_EQ(client.status_code(), 401);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(own_headers(requests[0]),
              (header_lines{{"accept", "application/json"}, {"Authorization", "Bearer "}, {"Content-Type", "text/plain"}}));
}

// The .invalid top-level name is reserved and never resolves, so the failure is certain. perform
// returns false, one libcurl error line goes to stderr, the response stays empty and the status
// stays at 0.
TEST(http_client, unresolvable_host_fails_with_one_line_and_no_answer) {
    http_client client;
    client.set_url("http://no-such-host.invalid/feedback");
    client.set_method("GET");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.perform());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl_easy_perform() failed: Couldn't resolve host name\n");
    EXPECT_EQ(client.response(), "");
    EXPECT_EQ(client.status_code(), 0);
}

// perform reports only whether the transfer worked. An HTTP error status counts as a success, with
// nothing on stderr, and the service's error body is kept in response().
TEST(http_client, error_status_is_a_successful_transfer_with_its_body) {
    feedback_service service;
    http_client client;
    client.set_url(service.base_url() + "/no/such/page");
    client.set_method("GET");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(client.perform());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(client.status_code(), 404);
    EXPECT_EQ(client.response(), "No such page.\n");
}

// Puts the process-wide limits back when a test that shortened them ends.
class http_client_limits : public testing::Test {
protected:
    // Runs after the test body even when an assertion in it failed, so a shortened limit never
    // carries over into later tests.
    void TearDown() override { http_transfer_limits = saved; }
    // Copied when the fixture is constructed, before the test body changes any limit.
    const transfer_limits saved = http_transfer_limits;
};

TEST_F(http_client_limits, an_answer_that_trickles_too_long_or_never_ends_is_a_failed_transfer) {
    struct row {
        const char* what;
        std::vector<std::string> switches;
        std::size_t answer_bytes;
        const char* error;  // the console line, or nullptr for a transfer that succeeds
        const char* response;  // nullptr: whatever arrived in time
    };
    test_support::temp_folder answers;
    const std::string head = R"({"platform_id":1,"pad":")";
    // A 24-byte head, 74 padding bytes, then the closing quote and brace make exactly 100 bytes.
    // The last two rows set limits of 99 and 100 against this length.
    const std::string hundred = head + std::string(100 - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(hundred.size(), 100U);
    const std::string answer_file = answers.write("hundred", hundred).string();
    // The 2 MiB limit of the trickle row is never reached, so only the 1500 ms deadline can end
    // it, while the endless row is stopped by its 256 KiB limit. Rows that expect an empty
    // response show that nothing received before the limit is kept.
    const std::vector<row> rows = {
        {"one byte every 50 ms", {"--trickle", "lookup"}, 2 << 20, "curl_easy_perform() failed: Timeout was reached\n", nullptr},
        {"a chunked body without end", {"--endless", "lookup"}, 256 * 1024,
         "curl_easy_perform() failed: Maximum file size exceeded\n", ""},
        {"announced one byte longer than allowed", {"--answer", "lookup=" + answer_file}, 99,
         "curl_easy_perform() failed: Maximum file size exceeded\n", ""},
        {"exactly as long as allowed", {"--answer", "lookup=" + answer_file}, 100, nullptr, hundred.c_str()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        http_transfer_limits.answer_bytes = r.answer_bytes;
        // Only the trickle needs the deadline; a short one would make the other rows race the machine.
        http_transfer_limits.request_deadline =
            r.switches[0] == "--trickle" ? std::chrono::milliseconds(1500) : saved.request_deadline;
        // Each row starts its own service with its switches, after the limits for that row are
        // set.
        feedback_service service(r.switches);
        http_client client;
        client.set_url(service.base_url() + "/profiling/public/namespaces/ns/builds/b");
        client.set_method("GET");
        client.set_bearer_token(service.token);
        testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        const bool transferred = client.perform();
        const auto waited = std::chrono::steady_clock::now() - started;
        const std::string err = testing::internal::GetCapturedStderr();
        // The transfer counts as successful exactly when the row names no error line.
        EXPECT_EQ(transferred, r.error == nullptr);
        EXPECT_EQ(err, r.error ? r.error : "");
        // The trickle row leaves the response unchecked, since how much arrived before the
        // deadline depends on timing.
        if (r.response != nullptr) {
            EXPECT_EQ(client.response(), r.response);
        }
        // Shows that the limits, not the service, ended each transfer well within 10 seconds.
        EXPECT_LT(waited, std::chrono::seconds(10));
    }
}

// Uploads ignore request_deadline but are ended by upload_stall. A PUT held past a 100 ms deadline
// still succeeds, while one the service never answers fails within 10 seconds once upload_stall is
// 1 s, with timed_out() set.
TEST_F(http_client_limits, an_upload_has_no_deadline_but_is_given_up_once_it_stops_moving) {
    // Its address comes from a create request, as in a send.
    const auto upload_address = [](const feedback_service& service) {
        http_client create;
        create.set_url(service.base_url() + "/feedback/public/namespaces/n/versions/v/builds/b/sessions/s/feedbacks");
        create.set_method("POST");
        create.set_bearer_token(service.token);
        create.set_body(R"({"files":[{"filepath":"a.bin"}]})");
        EXPECT_TRUE(create.perform());
        // The upload address is read from the first entry of files in the create answer.
        return nlohmann::json::parse(create.response())["files"][0]["upload_url"].get<std::string>();
    };
    // Announces 5 bytes and streams exactly the 5 bytes of the word bytes, so the length and the
    // body agree.
    const auto put = [](const std::string& address, http_client& client) {
        client.set_url(address);
        client.set_method("PUT");
        client.set_content_length(5);
        client.set_upload_stream(stream_of("bytes"));
        return client.perform();
    };
    // One service holds uploads until released and the other never answers them. Both addresses
    // are fetched before any limit is shortened, so the create requests run under the saved
    // limits.
    feedback_service holding({"--hold", "upload"});
    feedback_service stalling({"--stall", "upload"});
    const std::string held_address = upload_address(holding);
    const std::string stalled_address = upload_address(stalling);

    // Held by the service for longer than any request may take, and still delivered.
    http_transfer_limits.request_deadline = std::chrono::milliseconds(100);
    {
        bool delivered = false;
        // perform blocks while the service holds the upload, so it runs on its own thread while
        // the test waits and then releases it.
        std::thread uploader([&] {
            http_client client;
            testing::internal::CaptureStdout();
            delivered = put(held_address, client);
            testing::internal::GetCapturedStdout();
        });
        // Two requests means the create request and the held upload, so the upload is known to
        // have arrived before the clock starts.
        ASSERT_TRUE(holding.wait_for_requests(2));
        const auto held_since = std::chrono::steady_clock::now();
        // Holds the upload for more than 300 ms, three times the 100 ms deadline, so a deadline
        // applied to uploads would have failed it.
        test_support::wait_until([&] { return std::chrono::steady_clock::now() - held_since > std::chrono::milliseconds(300); });
        // Lets the one held upload through. join waits for perform to return before delivered is
        // read.
        holding.release("upload", 1);
        uploader.join();
        EXPECT_TRUE(delivered);
    }

    // Never answered: given up after the stall limit.
    http_transfer_limits.upload_stall = std::chrono::seconds(1);
    http_client client;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(put(stalled_address, client));
    const auto waited = std::chrono::steady_clock::now() - started;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl_easy_perform() failed: Timeout was reached\n");
    // timed_out() tells this stall apart from other failed transfers.
    EXPECT_TRUE(client.timed_out());
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// Only web schemes are accepted. File, ftp and gopher addresses fail as an unsupported protocol,
// and a redirect is handed back as the answer instead of being followed.
TEST(http_client, transfers_only_to_web_addresses_and_follows_no_redirect) {
    test_support::temp_folder place;
    const std::filesystem::path target = place.write("target", "untouched");
    const std::string file_address = "file://" + target.string();

    // A PUT to a local file would overwrite it.
    for (const std::string& address : std::vector<std::string>{file_address, "ftp://127.0.0.1:1/x", "gopher://127.0.0.1:1/x"}) {
        SCOPED_TRACE(address);
        http_client client;
        client.set_url(address);
        client.set_method("PUT");
        client.set_content_length(8);
        client.set_upload_stream(stream_of("replaced"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(client.perform());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl_easy_perform() failed: Unsupported protocol\n");
    }
    // The target keeps its content, so the PUT to the file address wrote nothing.
    EXPECT_EQ(feedback_service::read_file(target), "untouched");

    // A redirect to a local file is an answer like any other, not a new transfer.
    feedback_service service({"--redirect", "lookup=" + file_address});
    http_client client;
    client.set_url(service.base_url() + "/profiling/public/namespaces/ns/builds/b");
    client.set_method("GET");
    client.set_bearer_token(service.token);
    // perform succeeds with the 302 itself and an empty body, so the file address in the redirect
    // is never fetched.
    EXPECT_TRUE(client.perform());
    EXPECT_EQ(client.status_code(), 302);
    EXPECT_EQ(client.response(), "");
}

}  // namespace
}  // namespace issue_reporter
