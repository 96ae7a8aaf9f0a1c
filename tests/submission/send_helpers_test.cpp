#include "submission/console_redaction.h"
#include "submission/upload_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace issue_reporter {
namespace {

TEST(console_redaction, hides_the_query_of_every_address) {
    EXPECT_EQ(without_query("http://h/up/1?signature=s&expires=2"), "http://h/up/1");
    EXPECT_EQ(without_query("http://h/up/1"), "http://h/up/1");

    const std::vector<std::pair<std::string, std::string>> table = {
        {R"({"files":[{"upload_url":"http://h:1/u/0?sig=a&x=b"},{"upload_url":"https://s/u/1?t=c"}]})",
         R"({"files":[{"upload_url":"http://h:1/u/0"},{"upload_url":"https://s/u/1"}]})"},
        {R"({"id":"a?b","url":"http://h/p"})", R"({"id":"a?b","url":"http://h/p"})"},
        {"see http://h/p?k=v and http://h/q?k=w\n", "see http://h/p and http://h/q\n"},
        {"<a href='http://h/p?k=v'>x?y</a>", "<a href='http://h/p'>x?y</a>"},
        {"", ""},
        {"http://h/p?k=v", "http://h/p"},
    };
    for (const auto& [text, shown] : table) {
        EXPECT_EQ(without_address_queries(text), shown) << text;
    }
}

TEST(upload_progress, fills_the_second_half_stage_by_stage) {
    const float third = 1.0F / 3.0F;
    const float two_thirds = 2.0F / 3.0F;
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 50, 100), 0.5F + 0.5F * 1.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 0, 100), 0.5F + 0.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_during_upload(third, two_thirds, 100, 100), 0.5F + 0.5F * 2.0F / 3.0F);
    EXPECT_FLOAT_EQ(progress_during_upload(0.0F, 1.0F, 1, 4), 0.625F);
    // An empty body is complete at once instead of dividing by zero.
    EXPECT_FLOAT_EQ(progress_during_upload(0.0F, 0.5F, 0, 0), 0.75F);
    EXPECT_FLOAT_EQ(progress_after_upload(third), 0.5F + 0.5F / 3.0F);
    EXPECT_FLOAT_EQ(progress_after_upload(1.0F), 1.0F);
}

}  // namespace
}  // namespace issue_reporter
