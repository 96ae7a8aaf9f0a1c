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

TEST(change_gathering, the_way_is_read_as_news_comes_while_it_comes_seldom_and_once_a_while_while_it_never_rests) {
    const clock_type::time_point start{1h};
    struct row {
        const char* what;
        clock_type::duration apart;  // between changes beside the way, for a second
        int reads;
        int rests;  // after a read
    };
    // Met as the rescan thread meets them while it listens: it reads the way when a change comes and
    // the way is listened to, and when a rest ends after a change came during it.
    // Each of the seldom ones is read as it comes, and the way is listened to again at once; of the
    // others, the first two, then one a while.
    const int seldom_reads = static_cast<int>(1s / (3 * a_while)) + 1;
    const int busy_reads = static_cast<int>(1s / a_while) + 1;
    for (const row& r : {row{"seldom", 3 * a_while, seldom_reads, 0},
                         row{"every millisecond", 1ms, busy_reads, busy_reads - 1}}) {
        SCOPED_TRACE(r.what);
        change_gathering gathering;
        int reads = 0;
        int rests = 0;
        bool unread = false;
        for (auto now = start, next_change = start; now < start + 1s; now += 1ms) {
            if (now == next_change) {
                unread = true;
                next_change += r.apart;
            }
            if (unread && gathering.way_listened(now)) {
                gathering.way_read(now);
                unread = false;
                ++reads;
                rests += gathering.way_listened(now) ? 0 : 1;
            }
            EXPECT_EQ(gathering.way_rest_end(now).has_value(), !gathering.way_listened(now));
        }
        EXPECT_EQ(reads, r.reads);
        EXPECT_EQ(rests, r.rests);
    }
}

}  // namespace
