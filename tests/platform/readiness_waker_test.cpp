/*
 * Tests readiness_waker, which runs a callback when a watched descriptor becomes readable or its
 * peer hangs up. Each watch call hands over a full descriptor set and arms the waker for a single
 * wake. The tests count wakes in an atomic that the callback bumps. They make pipe ends readable
 * or quiet by writing and reading single bytes.
 */
#include "platform/readiness_waker.h"

#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

using issue_reporter::platform::readiness_waker;
using namespace std::chrono_literals;

// Owns both ends of one pipe. A test that closes the write end itself sets it to -1, so the
// destructor does not close it again.
struct pipe_ends {
    int read_end = -1;
    int write_end = -1;
    pipe_ends() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~pipe_ends() {
        close(read_end);
        if (write_end >= 0) {
            close(write_end);
        }
    }
};

TEST(readiness_waker, wakes_once_per_arming_while_a_descriptor_stays_readable) {
    pipe_ends quiet;
    pipe_ends busy;
    std::atomic<int> wakes = 0;
    readiness_waker waker([&] { ++wakes; });
    waker.watch({quiet.read_end, busy.read_end});
    EXPECT_FALSE(test_support::wait_until([&] { return wakes > 0; }, 200ms)) << "nothing is readable yet";

    ASSERT_EQ(write(busy.write_end, "x", 1), 1);
    EXPECT_TRUE(test_support::wait_until([&] { return wakes == 1; }, 5s));
    // Still readable, nobody served it: no more wakes until the owner arms the waker again.
    EXPECT_FALSE(test_support::wait_until([&] { return wakes > 1; }, 200ms));
    // Arming again while the byte is still unread gives one more wake at once, bringing the count
    // to 2.
    waker.watch({quiet.read_end, busy.read_end});
    EXPECT_TRUE(test_support::wait_until([&] { return wakes == 2; }, 5s));

    // Served, then armed again: quiet.
    char byte = 0;
    ASSERT_EQ(read(busy.read_end, &byte, 1), 1);
    waker.watch({quiet.read_end, busy.read_end});
    EXPECT_FALSE(test_support::wait_until([&] { return wakes > 2; }, 200ms));

    // A peer that hangs up is news too.
    close(quiet.write_end);
    quiet.write_end = -1;
    EXPECT_TRUE(test_support::wait_until([&] { return wakes == 3; }, 5s));
}

TEST(readiness_waker, a_new_set_replaces_the_old_one_and_the_end_stops_the_thread) {
    pipe_ends first;
    pipe_ends second;
    std::atomic<int> wakes = 0;
    {
        readiness_waker waker([&] { ++wakes; });
        waker.watch({first.read_end});
        waker.watch({second.read_end});
        ASSERT_EQ(write(first.write_end, "x", 1), 1);
        EXPECT_FALSE(test_support::wait_until([&] { return wakes > 0; }, 200ms)) << "no longer watched";
        ASSERT_EQ(write(second.write_end, "x", 1), 1);
        EXPECT_TRUE(test_support::wait_until([&] { return wakes == 1; }, 5s));
        char byte = 0;
        ASSERT_EQ(read(second.read_end, &byte, 1), 1);
        waker.watch({second.read_end});
    }
    // The destructor returned although the thread was waiting: no wake comes after it.
    ASSERT_EQ(write(second.write_end, "x", 1), 1);
    EXPECT_FALSE(test_support::wait_until([&] { return wakes > 1; }, 200ms));
}

}  // namespace
