#include "app/change_gathering.h"

#include <gtest/gtest.h>

// When the capture folder's changes are looked at, on a clock of the test's own.

namespace {

using issue_reporter::change_gathering;
using namespace std::chrono_literals;
using clock_type = change_gathering::clock;

constexpr auto a_while = change_gathering::gathering_time;

TEST(change_gathering, news_is_looked_at_a_while_after_it_came_and_what_comes_meanwhile_waits_for_that_look) {
    const clock_type::time_point start{1h};
    change_gathering gathering;
    EXPECT_TRUE(gathering.listening());
    EXPECT_EQ(gathering.look_time(), std::nullopt);

    gathering.news_came(start);
    EXPECT_FALSE(gathering.listening());
    gathering.news_came(start + a_while / 2);
    EXPECT_EQ(gathering.look_time(), start + a_while) << "later news does not put the look off";
    EXPECT_FALSE(gathering.time_to_look(start + a_while - 1ms));
    EXPECT_TRUE(gathering.time_to_look(start + a_while));

    // Nothing came after that look: back to listening, until the next news.
    gathering.looked(start + a_while, true);
    gathering.looked(start + 2 * a_while, false);
    EXPECT_TRUE(gathering.listening());
    EXPECT_FALSE(gathering.time_to_look(start + 10 * a_while));
    gathering.news_came(start + 10 * a_while);
    EXPECT_EQ(gathering.look_time(), start + 11 * a_while);
}

TEST(change_gathering, a_folder_that_never_rests_costs_one_wake_a_while_whatever_its_pace) {
    const clock_type::time_point start{1h};
    change_gathering gathering;
    int looks = 0;
    int woken_by_news = 0;
    // A change every millisecond for a second, met as the rescan thread meets it: it wakes for news
    // only while it listens, and for each look.
    for (auto now = start; now < start + 1s; now += 1ms) {
        if (gathering.listening()) {
            ++woken_by_news;
            gathering.news_came(now);
        }
        if (gathering.time_to_look(now)) {
            gathering.looked(now, true);
            ++looks;
        }
    }
    EXPECT_EQ(looks, 1s / a_while - 1);
    EXPECT_EQ(woken_by_news, 1) << "while news keeps coming, the watches are not listened to";
}

}  // namespace
