/*
 * Checks the console redaction helpers and the upload progress arithmetic through tables of inputs
 * and expected outputs. address_for_console takes one address, text_for_console finds addresses
 * inside free text, and answer_for_console rewrites the string values of a create answer. The
 * answer function still redacts addresses when the answer is not JSON or has text after it. In
 * every row, the query, fragment and user information of an address disappear, while text that
 * does not form an address stays as it is. The progress functions map upload byte counts into the
 * second half of an overall fraction.
 */
#include "submission/console_redaction.h"
#include "submission/upload_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace issue_reporter {
namespace {

// Everything from a ? or # on is dropped, and so is everything from the start of the authority up
// to its last @, as the a@b:secret@h row shows. A scheme is optional, two comma-separated
// addresses are each redacted, and an @ inside the path is left alone.
TEST(console_redaction, an_upload_address_loses_its_user_information_and_its_query) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"http://h/up/1?signature=s&expires=2", "http://h/up/1"},
        {"http://h/up/1", "http://h/up/1"},
        {"h:8080/up/0?sig=s", "h:8080/up/0"},
        {"http://user:secret@h:1/up/1?sig=s", "http://h:1/up/1"},
        {"https://token@h", "https://h"},
        {"http://a@b:secret@h/up", "http://h/up"},
        {"user:secret@h:8080/up?sig=s", "h:8080/up"},
        {"http://h/p@x", "http://h/p@x"},  // an "@" in the path is no user information
        {"//user:pw@h/x?sig=s", "//h/x"},
        {"https://a:b@h1/x,https://c:pw2@h2/y", "https://h1/x,https://h2/y"},
        {"http://h/cb#access_token=secret", "http://h/cb"},
        {"h.example.com?X-Amz-Signature=secret", "h.example.com"},
        {"", ""},
    };
    // Each failure prints its input, so the row that broke is known.
    for (const auto& [address, shown] : table) {
        EXPECT_EQ(address_for_console(address), shown) << address;
    }
}

// In free text a query or fragment ends at whitespace, unless a quote was opened before it. In
// that case it runs to the closing quote, or to the end of the text if the quote is never closed,
// so sig=a b loses both words. An escaped quote inside the quoted text is not the closing one.
TEST(console_redaction, text_that_is_not_json_loses_what_any_address_in_it_must_not_show) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {R"({"files":[{"upload_url":"http://h:1/u/0?sig=a&x=b"},{"upload_url":"https://s/u/1?t=c"}]})",
         R"({"files":[{"upload_url":"http://h:1/u/0"},{"upload_url":"https://s/u/1"}]})"},
        {"see http://h/p?k=v and http://h/q?k=w\n", "see http://h/p and http://h/q\n"},
        {"<a href='http://h/p?k=v'>x?y</a>", "<a href='http://h/p'>x?y</a>"},
        {R"(escaped http:\/\/h\/up\/0?sig=secret and http:\/\/h\/up\/1\u003Fsig=secret)",
         R"(escaped http:\/\/h\/up\/0 and http:\/\/h\/up\/1)"},
        {"without a scheme h:8080/up/0?sig=secret", "without a scheme h:8080/up/0"},
        {R"("a query may hold white space: http://h/p?sig=a b" after)", R"("a query may hold white space: http://h/p" after)"},
        {R"("http://h/a\"b?sig=secret" '\"quoted\"/x?sig=secret')", R"("http://h/a\"b" '\"quoted\"/x')"},
        {R"(http://user:secret@h/p user:secret@h:1/up?sig=s <u:s\u0040h/p> u:secret@h:1 token@h?sig=s)",
         "http://h/p h:1/up <h/p> h:1 h"},
        {R"("cannot reach u:secret@h:1/up now" "Contact: bob@example.com")",
         R"("cannot reach h:1/up now" "Contact: bob@example.com")"},
        {"an unclosed \"h/up?sig=secret", "an unclosed \"h/up"},
        {"scheme-relative //user:pw@h/x, two https://a:b@h1/x,https://c:pw2@h2/y and a fragment "
         "https://h/cb#access_token=secret",
         "scheme-relative //h/x, two https://h1/x,https://h2/y and a fragment https://h/cb"},
        {"a host and a query h.example.com?X-Amz-Signature=secret (127.0.0.1#token=secret) here",
         "a host and a query h.example.com (127.0.0.1 here"},
        // Nothing that does not look like an address changes.
        {R"({"id":"a?b","title":"why?","mail":"bob@example.com"} and/or)",
         R"({"id":"a?b","title":"why?","mail":"bob@example.com"} and/or)"},
        {R"("issue #12: why.not? C# a//b v1.2" x)", R"("issue #12: why.not? C# a//b v1.2" x)"},
        {"", ""},
    };
    for (const auto& [text, shown] : table) {
        EXPECT_EQ(text_for_console(text), shown) << text;
    }
}

TEST(console_redaction, the_create_answer_loses_every_address_secret_however_it_was_written) {
    struct row {
        const char* what;
        std::string answer;
        std::string shown;
    };
    // A zero byte cuts the output at that point, so the tail after it is never shown. Text after a
    // complete JSON value is kept, with its own addresses redacted as well. A key that is itself
    // an address keeps its user information and query.
    const std::vector<row> table = {
        {"literal", R"({"files":[{"filepath":"a.png","upload_url":"http://h:1/up/0?sig=secret&exp=1"}]})",
         R"({"files":[{"filepath":"a.png","upload_url":"http://h:1/up/0"}]})"},
        {"escaped slashes", R"({"files":[{"upload_url":"http:\/\/h\/up\/0?sig=secret"}]})",
         R"({"files":[{"upload_url":"http:\/\/h\/up\/0"}]})"},
        {"escaped question mark", R"({"files":[{"upload_url":"http:\/\/h\/up\/0\u003fsig=secret"},)"
                                  R"({"upload_url":"https://h/up/1\u003Fsig=secret"}]})",
         R"({"files":[{"upload_url":"http:\/\/h\/up\/0"},{"upload_url":"https://h/up/1"}]})"},
        {"without a scheme", R"({"files":[{"upload_url":"h:8080/up/0?sig=secret"}]})",
         R"({"files":[{"upload_url":"h:8080/up/0"}]})"},
        {"escaped key, spacing and other values kept",
         R"({ "id" : "a?b",)" "\n"
         R"(  "files" : [ { "upload\u005furl" : "http://h/a\\\"b?sig=secret" } ],)"
         R"( "title":"why?", "note":"upload_url", "n":[1,"x?y"] })",
         R"({ "id" : "a?b",)" "\n"
         R"(  "files" : [ { "upload\u005furl" : "http://h/a\\\"b" } ],)"
         R"( "title":"why?", "note":"upload_url", "n":[1,"x?y"] })"},
        {"the key twice, nested deeper", R"({"upload_url":"a?sig=1","more":{"upload_url":"b?sig=2"},"upload_url":"c"})",
         R"({"upload_url":"a","more":{"upload_url":"b"},"upload_url":"c"})"},
        {"a zero byte ends the answer, as it ends the console line",
         std::string(R"({"files":[{"upload_url":"h/up?sig=1"}]})") + '\0' + R"("tail?sig=2)",
         R"({"files":[{"upload_url":"h/up"}]})"},
        {"user information", R"({"files":[{"upload_url":"http://user:secret@h/up/0?sig=s"},)"
                             R"({"upload_url":"http:\/\/user:secret\u0040h\/up\/1"},{"upload_url":"u:s@h:1/up"}]})",
         R"({"files":[{"upload_url":"http://h/up/0"},{"upload_url":"http:\/\/h\/up\/1"},{"upload_url":"h:1/up"}]})"},
        {"a link beside the files, with user information",
         R"({"id":"i","self":"https://user:password@h/feedbacks/i","files":[]})",
         R"({"id":"i","self":"https://h/feedbacks/i","files":[]})"},
        {"a signed download address inside files",
         R"({"files":[{"filepath":"a.png","upload_url":"http://h/up/0?sig=a",)"
         R"("download_url":"https://cdn/a.png?X-Amz-Signature=secret&X-Amz-Credential=key"}]})",
         R"({"files":[{"filepath":"a.png","upload_url":"http://h/up/0","download_url":"https://cdn/a.png"}]})"},
        {"other addresses, escaped",
         R"({"self":"https:\/\/user:password\u0040h\/i","files":[{"download_url":"https:\/\/cdn\/a\u003Fsig=secret"}],)"
         R"("links":["h:1\/i?token=secret"]})",
         R"({"self":"https:\/\/h\/i","files":[{"download_url":"https:\/\/cdn\/a"}],"links":["h:1\/i"]})"},
        {"a top-level string", R"("http://user:password@h/i?sig=secret")", R"("http://h/i")"},
        {"keys stay as they are", R"({"http://u:p@h/k?sig=s":"x"})", R"({"http://u:p@h/k?sig=s":"x"})"},
        {"not JSON", "<html>see http://h/p?sig=secret</html>", "<html>see http://h/p</html>"},
        {"text after the JSON, escaped slashes",
         R"({"files":[{"upload_url":"http:\/\/h\/up\/0?sig=secret"}]} and more)",
         R"({"files":[{"upload_url":"http:\/\/h\/up\/0"}]} and more)"},
        {"text after the JSON, escaped question mark",
         R"({"files":[{"upload_url":"http:\/\/h\/up\/0\u003fsig=secret"}]}x)", R"({"files":[{"upload_url":"http:\/\/h\/up\/0"}]}x)"},
        {"text after the JSON, without a scheme", R"({"files":[{"upload_url":"h:8080/up/0?sig=secret"}]}])",
         R"({"files":[{"upload_url":"h:8080/up/0"}]}])"},
        {"text after the JSON, user information",
         R"({"files":[{"upload_url":"http://user:secret@h/up/0"},{"upload_url":"u:secret@h:1/up"}]} x)",
         R"({"files":[{"upload_url":"http://h/up/0"},{"upload_url":"h:1/up"}]} x)"},
        {"scheme-relative", R"({"self":"//user:pw@h/x","files":[{"upload_url":"\/\/u:pw@h\/up?sig=s"}]})",
         R"({"self":"//h/x","files":[{"upload_url":"\/\/h\/up"}]})"},
        {"two addresses in one string",
         R"({"links":"https://a:b@h1/x,https://c:pw2@h2/y","files":[{"upload_url":"https://a:b@h1/x,https://c:pw2@h2/y"}]})",
         R"({"links":"https://h1/x,https://h2/y","files":[{"upload_url":"https://h1/x,https://h2/y"}]})"},
        {"a host without a scheme, then a query", R"({"download":"h.example.com?X-Amz-Signature=secret","files":[]})",
         R"({"download":"h.example.com","files":[]})"},
        {"a fragment", R"({"self":"https://h/cb#access_token=secret","files":[{"upload_url":"http://h/up\u0023t=s"}]})",
         R"({"self":"https://h/cb","files":[{"upload_url":"http://h/up"}]})"},
        {"text after the JSON, each of those",
         R"({"a":"//user:pw@h/x","b":"https://a:b@h1/x,https://c:pw2@h2/y","c":"h.example.com?X-Amz-Signature=s",)"
         R"("d":"https://h/cb#access_token=s"} x)",
         R"({"a":"//h/x","b":"https://h1/x,https://h2/y","c":"h.example.com","d":"https://h/cb"} x)"},
        {"empty", "", ""},
    };
    // Each failure is named by the row's what field, since the answers are too long to serve as
    // labels.
    for (const row& r : table) {
        EXPECT_EQ(answer_for_console(r.answer), r.shown) << r.what;
    }
}

// The expected values fit 0.5 + 0.5 × (start + (end − start) × sent / total). With start 1/3, end
// 2/3 and 50 of 100 bytes, that gives 0.5 + 0.5 × 0.5 = 0.75.
TEST(upload_progress, fills_the_second_half_stage_by_stage) {
    const float third = 1.0F / 3.0F;
    const float two_thirds = 2.0F / 3.0F;
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 50, 100), 0.5F + 0.5F * 1.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 0, 100), 0.5F + 0.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 100, 100), 0.5F + 0.5F * 2.0F / 3.0F);
    // A quarter of the body, within a stage covering the whole range, gives 0.5 + 0.5 × 0.25 =
    // 0.625.
    EXPECT_FLOAT_EQ(progress_during_upload(0.0F, 1.0F, 1, 4), 0.625F);
    // An empty body is complete at once instead of dividing by zero.
    EXPECT_FLOAT_EQ(progress_during_upload(0.0F, 0.5F, 0, 0), 0.75F);
    // progress_after_upload(f) comes to 0.5 + 0.5 × f, so 1/3 gives the same value as the start of
    // the stage above, and 1 reaches exactly 1.0.
    EXPECT_FLOAT_EQ(progress_after_upload(third), 0.5F + 0.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_after_upload(1.0F), 1.0F);
}

}  // namespace
}  // namespace issue_reporter
