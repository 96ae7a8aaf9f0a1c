/*
 * Tests sort_by_date and its comparator newer_date_first on day/month/year texts with an optional
 * hour and minute. Readable dates come newest first, unreadable or out-of-range texts come after
 * them, and empty texts come last. Each test fixes a time zone with scoped_time_zone for its span.
 * The last test checks that the comparator is a strict weak ordering, which sorting by a
 * comparator requires.
 */
#include "foundation/date_sort.h"

#include "tests/foundation/time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using issue_reporter::newer_date_first;
using issue_reporter::sort_by_date;
using dates = std::vector<std::string>;

TEST(sort_by_date, puts_later_dates_first_and_empty_texts_last) {
    scoped_time_zone zone(zone_plus_2);
    struct sort_case {
        dates input;
        dates sorted;
    };
    // Cases cover mixed lists, times within one day, a bare date, and the empty, single,
    // unreadable and all-empty lists. The last four must come back unchanged.
    const std::vector<sort_case> cases = {
        {{"01/02/2025 10:00", "", "15/01/2025 09:30", "01/02/2025 11:00"},
         {"01/02/2025 11:00", "01/02/2025 10:00", "15/01/2025 09:30", ""}},
        // Day before month: 2 January 2025 is newer than 31 December 2024.
        {{"31/12/2024 23:59", "02/01/2025 00:00"}, {"02/01/2025 00:00", "31/12/2024 23:59"}},
        {{"15/01/2025 09:30", "15/01/2025 09:31"}, {"15/01/2025 09:31", "15/01/2025 09:30"}},
        // A date without its time counts as midnight.
        {{"14/01/2025 23:59", "15/01/2025", "15/01/2025 00:01"},
         {"15/01/2025 00:01", "15/01/2025", "14/01/2025 23:59"}},
        {{}, {}},
        {{"15/01/2025 09:30"}, {"15/01/2025 09:30"}},
        {{"not a date"}, {"not a date"}},
        {{"", "", ""}, {"", "", ""}},
    };
    for (const sort_case& c : cases) {
        dates list = c.input;
        sort_by_date(list);
        EXPECT_EQ(list, c.sorted);
    }
}

TEST(sort_by_date, places_unreadable_and_out_of_range_texts_between_dates_and_empty_texts) {
    scoped_time_zone zone(zone_utc);
    // Texts one minute outside the readable range at either end count as unreadable, as do month
    // 13 and a text too short to parse. The first and last readable minutes, in the list below,
    // still sort as dates.
    const dates unreadable = {"not a date", "31/12/1969 23:59", "01/01/3001 00:00", "1/2", "15/13/2025 10:00"};
    dates list = {"", "01/01/1970 00:00", "not a date", "31/12/3000 23:59", "31/12/1969 23:59", "",
                  "01/01/3001 00:00", "15/01/2025 09:30", "1/2", "15/13/2025 10:00"};
    sort_by_date(list);
    ASSERT_EQ(list.size(), 10U);
    // The three readable dates come first, newest first, including both range ends.
    EXPECT_EQ(dates(list.begin(), list.begin() + 3),
              (dates{"31/12/3000 23:59", "15/01/2025 09:30", "01/01/1970 00:00"}));
    // Among themselves unreadable texts are equivalent, so their order is open.
    EXPECT_TRUE(std::is_permutation(list.begin() + 3, list.begin() + 8, unreadable.begin()));
    // Both empty texts end the list after every unreadable one. The final check confirms the whole
    // result obeys the comparator.
    EXPECT_EQ(dates(list.begin() + 8, list.end()), (dates{"", ""}));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), newer_date_first));
}

TEST(newer_date_first, is_a_strict_weak_ordering) {
    scoped_time_zone zone(zone_with_summer_time);
    // The sample holds duplicates, two different garbage texts, a bare date beside its explicit
    // midnight, and a summer-time date, so equivalent pairs occur. The nested loops check
    // irreflexivity, asymmetry, and transitivity of both equivalence and order over all 1331
    // triples.
    const dates sample = {"",           "",           "01/02/2025 10:00", "01/02/2025 10:00",
                          "15/07/2025 09:30", "garbage", "other garbage", "01/01/1900 00:00",
                          "15/01/2025", "15/01/2025 00:00", "31/12/2024 23:59"};
    for (const std::string& a : sample) {
        EXPECT_FALSE(newer_date_first(a, a)) << a;
        for (const std::string& b : sample) {
            if (newer_date_first(a, b)) {
                EXPECT_FALSE(newer_date_first(b, a)) << a << " / " << b;
            }
            for (const std::string& c : sample) {
                // Two texts are equivalent when neither is newer. Equal dates, equal empty texts
                // and any two unreadable texts should all fall in this case.
                const bool ab_equivalent = !newer_date_first(a, b) && !newer_date_first(b, a);
                const bool bc_equivalent = !newer_date_first(b, c) && !newer_date_first(c, b);
                if (ab_equivalent && bc_equivalent) {
                    EXPECT_FALSE(newer_date_first(a, c) || newer_date_first(c, a)) << a << " / " << b << " / " << c;
                }
                if (newer_date_first(a, b) && newer_date_first(b, c)) {
                    EXPECT_TRUE(newer_date_first(a, c)) << a << " / " << b << " / " << c;
                }
            }
        }
    }
    // These fix the ends of the order: an empty text precedes nothing, garbage precedes an empty
    // text, and one minute past midnight precedes the bare date, which counts as midnight.
    EXPECT_FALSE(newer_date_first("", ""));
    EXPECT_FALSE(newer_date_first("", "01/02/2025 10:00"));
    EXPECT_TRUE(newer_date_first("garbage", ""));
    EXPECT_TRUE(newer_date_first("15/01/2025 00:01", "15/01/2025"));
}

}  // namespace
