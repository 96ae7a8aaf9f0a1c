/*
 * Checks the bookkeeping of connection_intake with fixed time points instead of sockets or a real
 * clock. may_take says whether one more connection may be taken, which depends on free places and
 * on any descriptor-shortage pause. took records a descriptor with its drop time one grace later.
 * finish removes an entry by its position. next_look gives the earliest moment a sleeping caller
 * must look again.
 */
#include "platform/connection_intake.h"

#include <gtest/gtest.h>

namespace {

using issue_reporter::platform::connection_intake;
using namespace std::chrono_literals;

// Every test counts from this fixed point, so drop times and pauses compare exactly and never
// depend on when the test runs.
const connection_intake::clock::time_point start{1000s};

TEST(connection_intake, takes_connections_until_its_places_are_full_and_again_as_they_free_up) {
    connection_intake intake;
    // Descriptors 0, 1, 2 and so on fill every place, all taken at the same moment.
    for (std::size_t i = 0; i < connection_intake::reading_at_once; ++i) {
        ASSERT_TRUE(intake.may_take(start));
        intake.took(static_cast<int>(i), start);
    }
    EXPECT_FALSE(intake.may_take(start)) << "the rest wait in the backlog";
    EXPECT_FALSE(intake.may_take(start + 1h)) << "however long they wait";
    // After finish(3), position 3 holds descriptor 4, so later entries shift down and keep their
    // order rather than being swapped.
    intake.finish(3);
    EXPECT_TRUE(intake.may_take(start));
    EXPECT_EQ(intake.connections()[3].descriptor, 4) << "the others stay in their order";
}

TEST(connection_intake, drops_each_silent_connection_at_the_end_of_its_grace) {
    connection_intake intake;
    // With no connection and no shortage there is nothing to time, so a caller may sleep until
    // other work wakes it.
    EXPECT_FALSE(intake.next_look().has_value()) << "nothing to wait for";
    intake.took(7, start);
    intake.took(8, start + 500ms);
    EXPECT_EQ(intake.connections()[0].drop_at, start + connection_intake::grace);
    EXPECT_EQ(intake.connections()[1].drop_at, start + 500ms + connection_intake::grace);
    EXPECT_EQ(intake.next_look(), start + connection_intake::grace);
    // finish takes a position, not a descriptor: 0 removes descriptor 7, so the earliest drop
    // becomes descriptor 8's, 500 ms later.
    intake.finish(0);
    EXPECT_EQ(intake.next_look(), start + 500ms + connection_intake::grace);
}

TEST(connection_intake, after_a_shortage_of_descriptors_leaves_the_backlog_alone_for_a_pause) {
    connection_intake intake;
    intake.took(5, start);
    // The pause counts from the time given here. It ends exactly at start + shortage_pause, not
    // one millisecond earlier.
    intake.short_of_descriptors(start);
    EXPECT_FALSE(intake.may_take(start));
    EXPECT_FALSE(intake.may_take(start + connection_intake::shortage_pause - 1ms));
    EXPECT_TRUE(intake.may_take(start + connection_intake::shortage_pause));
    EXPECT_EQ(intake.next_look(), start + connection_intake::shortage_pause) << "sooner than the silent one's drop";
}

TEST(connection_intake, a_shortage_ends_when_a_descriptor_comes_back_or_one_was_taken_after_all) {
    struct ending {
        const char* how;
        void (*end)(connection_intake&);
        std::optional<connection_intake::clock::time_point> next_look;
    };
    // Each row ends the shortage a different way. Finishing the only connection leaves nothing to
    // look at, while taking descriptor 9 at start leaves both drops due at start + grace.
    for (const ending& row : {ending{"a connection ends", [](connection_intake& intake) { intake.finish(0); }, {}},
                              ending{"one taken", [](connection_intake& intake) { intake.took(9, start); },
                                     start + connection_intake::grace}}) {
        SCOPED_TRACE(row.how);
        connection_intake intake;
        intake.took(5, start);
        intake.short_of_descriptors(start);
        row.end(intake);
        EXPECT_TRUE(intake.may_take(start));
        EXPECT_EQ(intake.next_look(), row.next_look);
    }
}

}  // namespace
