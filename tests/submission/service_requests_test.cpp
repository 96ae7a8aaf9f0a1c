/*
 * Checks how requests to the feedback service are built: the create-issue JSON body, the three
 * service addresses, the encoding of one id as a path segment and the upload content type. It also
 * runs fetch_platform_id against a local feedback_service that records each request it gets. Text
 * tests compare exact strings, so key order, escaping and percent-encoding are all fixed by these
 * expectations. sample_options gives the fixed ids that those expected strings are built from.
 */
#include "submission/create_issue_body.h"
#include "submission/platform_lookup.h"
#include "submission/service_addresses.h"
#include "submission/upload_content_type.h"

#include "tests/submission/feedback_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace issue_reporter {
namespace {

// Sets every option the addresses and body read. Nothing here contacts base_url; it is only joined
// into addresses.
app_options sample_options() {
    app_options options;
    options.base_url = "http://127.0.0.1:1";
    options.namespace_name = "ns";
    options.api_key = "key";
    options.version_id = "v1";
    options.build_id = "b1";
    options.session_id = "s1";
    options.game_id = "g1";
    options.issue_dir = "/tmp/captures";
    return options;
}

// Keys come out sorted by byte, with no spaces, and engine_id is 0 in both calls. iam_user_id and
// playtest_id are absent with the sample defaults and appear once set. A negative platform id such
// as -3 is written as it is.
TEST(make_create_issue_body, writes_compact_json_with_keys_in_byte_order) {
    app_options options = sample_options();
    EXPECT_EQ(make_create_issue_body(options, "bug", "Title", "Text", 7, {"a.png", "b.log"}),
              R"({"description":"Text","engine_id":0,"files":[{"filepath":"a.png"},{"filepath":"b.log"}],)"
              R"("platform_id":7,"title":"Title","type":"bug"})");

    options.playtest_id = "pt";
    options.iam_user_id = "user";
    EXPECT_EQ(make_create_issue_body(options, "suggestion", "T", "D", -3, {}),
              R"({"description":"D","engine_id":0,"files":[],"iam_user_id":"user",)"
              R"("platform_id":-3,"playtest_id":"pt","title":"T","type":"suggestion"})");
}

TEST(make_create_issue_body, escapes_json_and_keeps_utf8_as_it_is) {
    const std::string body = make_create_issue_body(sample_options(), "bug", "caf\xc3\xa9",
                                                    "line one\nsaid \"no\"\\\t\x01", 0, {"\xe2\x82\xac.png"});
    EXPECT_EQ(body, "{\"description\":\"line one\\nsaid \\\"no\\\"\\\\\\t\\u0001\",\"engine_id\":0,"
                    "\"files\":[{\"filepath\":\"\xe2\x82\xac.png\"}],\"platform_id\":0,"
                    "\"title\":\"caf\xc3\xa9\",\"type\":\"bug\"}");
}

// Byte E9 on its own is not valid UTF-8. In the title, the description, a file name or an option,
// it makes the JSON library throw type_error instead of producing a body.
TEST(make_create_issue_body, refuses_text_that_is_not_utf8) {
    app_options options = sample_options();
    const std::string latin1 = "caf\xe9";
    EXPECT_THROW(make_create_issue_body(options, "bug", latin1, "d", 0, {}), nlohmann::json::type_error);
    EXPECT_THROW(make_create_issue_body(options, "bug", "t", latin1, 0, {}), nlohmann::json::type_error);
    EXPECT_THROW(make_create_issue_body(options, "bug", "t", "d", 0, {latin1}), nlohmann::json::type_error);
    options.playtest_id = latin1;
    EXPECT_THROW(make_create_issue_body(options, "bug", "t", "d", 0, {}), nlohmann::json::type_error);
}

// Every id goes through path_segment, so "/", "?", "#", blanks and whole-dot names cannot change
// the path's shape. The base is pasted in front as given, so its trailing slash yields "//".
TEST(service_addresses, take_the_base_as_given_and_each_id_as_one_segment) {
    app_options options = sample_options();
    EXPECT_EQ(build_lookup_address(options.base_url, options.namespace_name, options.build_id),
              "http://127.0.0.1:1/profiling/public/namespaces/ns/builds/b1");
    EXPECT_EQ(create_issue_address(options),
              "http://127.0.0.1:1/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks");
    EXPECT_EQ(issue_web_address(options, "i9"),
              "http://127.0.0.1:1/admin/games/g1/version/v1/builds/b1/sessions/s1/issues/i9");

    // The base is not trimmed; empty ids leave empty segments.
    options.base_url = "http://host/";
    options.namespace_name = "a b";
    options.version_id = "1.2/3";
    options.build_id = "..";
    options.session_id = "s?x=1#f";
    options.game_id = "";
    EXPECT_EQ(build_lookup_address(options.base_url, options.namespace_name, options.build_id),
              "http://host//profiling/public/namespaces/a%20b/builds/%2E%2E");
    EXPECT_EQ(create_issue_address(options),
              "http://host//feedback/public/namespaces/a%20b/versions/1.2%2F3/builds/%2E%2E/sessions/s%3Fx=1%23f"
              "/feedbacks");
    EXPECT_EQ(issue_web_address(options, "../i"),
              "http://host//admin/games//version/1.2%2F3/builds/%2E%2E/sessions/s%3Fx=1%23f/issues/..%2Fi");
}

// Which bytes a segment keeps: RFC 3986's pchar (unreserved, sub-delims, ":" and "@") as given,
// since "+" and "%2B" may name different things to the service; everything that would change the
// address's shape ("/", "?", "#", "%") or that a segment may not hold (blanks, control bytes, bytes
// beyond ASCII, and the printable characters outside pchar) encoded.
TEST(service_addresses, path_segments_keep_what_a_segment_may_hold_and_encode_the_rest) {
    // Encoding "%" as %25 keeps an id that already looks encoded, like a%2Fb, from being read as a
    // slash. CR and LF become %0D and %0A, so a value can never break the request line.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Build-1.0_rc~2", "Build-1.0_rc~2"},
        {"1.2.3+45", "1.2.3+45"},
        {"team:qa@x", "team:qa@x"},
        {"!$&'()*+,;=:@", "!$&'()*+,;=:@"},
        {"", ""},
        // Whole segments of dots would step up or stay; longer runs and dots beside others are names.
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {".a", ".a"},
        {"a/b", "a%2Fb"},
        {"../../../admin/x?y=", "..%2F..%2F..%2Fadmin%2Fx%3Fy="},
        {"s?x=1#f", "s%3Fx=1%23f"},
        {"a%2Fb", "a%252Fb"},
        {"a b", "a%20b"},
        {"\"<>\\^`{|}[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {"key\r\nX-Evil: 1", "key%0D%0AX-Evil:%201"},
        {"\t\x1f", "%09%1F"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
        {std::string("\0\x7f\x80\xff", 4), "%00%7F%80%FF"},
    };
    for (const auto& [value, segment] : table) {
        EXPECT_EQ(path_segment(value), segment) << value;
    }
}

// The last extension decides, compared without regard to case. Only png, log, txt, webm and h264
// have types of their own. A name with no extension, an empty name, ".png" alone and
// "shot.png.part" all fall back to application/octet-stream.
TEST(upload_content_type, follows_the_extension_of_the_answered_name) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"shot.png", "image/png"},         {"SHOT.PNG", "image/png"},          {"game.log", "text/plain"},
        {"notes.txt", "text/plain"},       {"Notes.TxT", "text/plain"},        {"clip.webm", "video/webm"},
        {"clip.h264", "video/h264"},       {"clip.mp4", "application/octet-stream"},
        {"README", "application/octet-stream"},                               {".png", "application/octet-stream"},
        {"shot.png.part", "application/octet-stream"},                        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : table) {
        EXPECT_EQ(upload_content_type(name), type) << name;
    }
}

// The service is told to answer platform 42. Its record must then hold exactly one bodiless GET to
// the lookup address, carrying the JSON accept header and the bearer token.
TEST(fetch_platform_id, asks_for_the_build_with_the_token_and_reads_the_platform) {
    feedback_service service({"--platform-id", "42"});
    EXPECT_EQ(fetch_platform_id(service.base_url(), service.token, "ns", "b1"), 42);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/profiling/public/namespaces/ns/builds/b1");
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + service.token);
    EXPECT_EQ(requests[0].body_length, 0U);
}

TEST(fetch_platform_id, gives_zero_when_the_answer_has_no_platform) {
    // The answer file is served for the lookup. It holds the platform as a string, so it reads as
    // missing.
    test_support::temp_folder folder;
    const auto answer = folder.write("lookup.json", R"({"platform_id":"7"})");
    feedback_service service({"--answer", "lookup=" + answer.string()});
    EXPECT_EQ(fetch_platform_id(service.base_url(), service.token, "ns", "b1"), 0);

    // With the lookup set to fail, the error answer has no platform_id, so the result is 0 as
    // well.
    feedback_service failing({"--fail", "lookup"});
    EXPECT_EQ(fetch_platform_id(failing.base_url(), failing.token, "ns", "b1"), 0);
    // A wrong token gets an error answer, which has no platform either.
    EXPECT_EQ(fetch_platform_id(failing.base_url(), "wrong", "ns", "b1"), 0);

    // No server listens on port 1. The transport error must appear on stderr as exactly one line,
    // and the result is still 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fetch_platform_id("http://127.0.0.1:1", "key", "ns", "b1"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl_easy_perform() failed: Couldn't connect to server\n");
}

}  // namespace
}  // namespace issue_reporter
