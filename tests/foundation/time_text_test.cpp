#include "foundation/time_text.h"

#include "tests/foundation/time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using issue_reporter::compact_timestamp_to_iso;
using issue_reporter::display_date_from_file_name;

struct display_case {
    const char* zone;
    const char* file;
    bool to_local;
    const char* shown;
};

TEST(display_date_from_file_name, shows_the_stamp_in_the_name_as_local_or_utc_date) {
    const std::vector<display_case> cases = {
        {zone_plus_2, "screenshot-20250107T231500Z.png", false, "07/01/2025 23:15"},
        {zone_plus_2, "screenshot-20250107T231500Z.png", true, "08/01/2025 01:15"},
        {zone_minus_5, "screenshot-20250107T231500Z.png", true, "07/01/2025 18:15"},
        // The local date differs from the UTC date; the shift stays +2 hours.
        {zone_plus_2, "screenshot-20250107T003000Z.png", true, "07/01/2025 02:30"},
        // Back across midnight and the turn of the year.
        {zone_minus_5, "capture-20250101T030000Z.webm", true, "31/12/2024 22:00"},
        // Forward across the end of a month in a leap year.
        {zone_plus_2, "capture-20240229T230000Z.h264", true, "01/03/2024 01:00"},
        {zone_with_summer_time, "screenshot-20250107T120000Z.png", true, "07/01/2025 13:00"},
        {zone_with_summer_time, "screenshot-20250707T120000Z.png", true, "07/07/2025 14:00"},
        // Only the file name counts, not the folders above it.
        {zone_utc, "/tmp/my-captures.d/shot-20250107T231500Z.png", true, "07/01/2025 23:15"},
        // Characters after the stamp and before the first "." are ignored, as are seconds 60.
        {zone_utc, "shot-20250107T231560Zextra.png", false, "07/01/2025 23:15"},
        {zone_utc, "shot-20250107T231500Z.annotated.png", false, "07/01/2025 23:15"},
        // Whole through the seconds, the stamp needs no "Z" where the date text ends.
        {zone_utc, "shot-20250107T231500.png", false, "07/01/2025 23:15"},
        {zone_plus_2, "shot-20250107T231500.png", true, "08/01/2025 01:15"},
        {zone_utc, "shot-20250107t235959.tar.gz", false, "07/01/2025 23:59"},
    };
    for (const display_case& c : cases) {
        scoped_time_zone zone(c.zone);
        EXPECT_EQ(display_date_from_file_name(c.file, c.to_local), c.shown) << c.zone << " " << c.file;
    }
}

TEST(display_date_from_file_name, gives_the_empty_text_for_logs_and_names_without_a_readable_date) {
    scoped_time_zone zone(zone_plus_2);
    const std::vector<const char*> files = {
        "game-20250107T231500Z.log",
        "game-20250107T231500Z.LOG",
        "game-20250107T231500Z.Log",
        "clip.part-20250107T231500Z.webm",  // "." before the "-"
        "a-b-20250107T231500Z.png",         // the date text is "b-20250107T231500Z"
        "screenshot20250107T231500Z.png",   // no "-"
        "screenshot-20250107T231500Z",      // no "."
        "screenshot-.png",                  // empty date text
        "screenshot-20251307T231500Z.png",  // month 13
        "screenshot-20250107X231500Z.png",  // no "T"
        "screenshot-2025-01-07.png",
        // A stamp cut short: the missing fields would read as zero and invent a date.
        "clip-1.png",
        "rec-9.webm",
        "report-2025.png",
        "shot-20250107.png",
        "shot-20250107T.png",
        "shot-20250107T2315.png",
        "shot-20250107T23150.png",   // one digit of the seconds
        "shot-2025017T231500Z.png",  // a one-digit day
        // After the seconds only "Z" or the end of the date text.
        "shot-20250107T231500X.png",
        "shot-20250107T231500 .png",
        "shot- 20250107T231500Z.png",
        "",
    };
    for (const char* file : files) {
        EXPECT_EQ(display_date_from_file_name(file, true), "") << file;
        EXPECT_EQ(display_date_from_file_name(file, false), "") << file;
    }
}

// What the stream library makes of a date text that starts with a stamp whole through the seconds:
// the behaviour the fast reader must keep. A text without one is no date, though the library would
// read a part of it.
std::string shown_by_get_time(const std::string& date_text) {
    static const std::regex whole_stamp("[0-9]{8}[Tt][0-9]{6}.*");
    if (!std::regex_match(date_text, whole_stamp)) {
        return "";
    }
    std::tm fields{};
    std::istringstream in(date_text);
    in >> std::get_time(&fields, "%Y%m%dT%H%M%SZ");
    if (in.fail()) {
        return "";
    }
    std::ostringstream out;
    out << std::put_time(&fields, "%d/%m/%Y %H:%M");
    return out.str();
}

TEST(display_date_from_file_name, reads_whole_stamps_exactly_as_get_time_does) {
    std::vector<std::string> texts = {
        "20250107T231500Z", "20250107T231500", "20250107T2315", "20250107", "2025", "",
        " 20250107T231500Z", "\t20250107T231500Z", "202501 7T231500Z", "2025 107T231500Z",
        "20250107t231500z", "20250107T231500Q", "20250107T235959Z", "20250107T236000Z",
        "99990101T000000Z", "00000101T000000Z", "202519T1Z", "1T1", "0", "     ",
        "20250107T231500Z_and_more", "20250132T000000Z", "20250100T000000Z", "20250007T000000Z",
        "2025017T231500Z",
    };
    // Every one-character change, deletion and cut of a valid stamp, and random texts from the
    // characters that matter to the format.
    const std::string valid = "20250107T231500Z";
    const std::string alphabet = "0123456789TtZz x\t-";
    for (std::size_t i = 0; i < valid.size(); ++i) {
        texts.push_back(valid.substr(0, i));
        texts.push_back(valid.substr(0, i) + valid.substr(i + 1));
        for (char c : alphabet) {
            std::string changed = valid;
            changed[i] = c;
            texts.push_back(changed);
        }
    }
    std::mt19937 random(20250107);
    for (int n = 0; n < 20000; ++n) {
        std::string text(random() % 20, ' ');
        for (char& c : text) {
            c = (random() % 3 == 0) ? alphabet[random() % alphabet.size()] : static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    // Stamps of the right shape with random digits, so that every field's range is tried.
    for (int n = 0; n < 20000; ++n) {
        std::string text = valid;
        for (char& c : text) {
            if (c >= '0' && c <= '9') {
                c = static_cast<char>('0' + random() % 10);
            }
        }
        texts.push_back(text);
    }

    for (const std::string& text : texts) {
        EXPECT_EQ(display_date_from_file_name("x-" + text + ".png", false), shown_by_get_time(text))
            << "date text \"" << text << "\"";
    }
}

TEST(display_date_from_file_name, converts_on_several_threads_at_once) {
    scoped_time_zone zone(zone_plus_2);
    const auto convert_many = [](const char* file, const char* expected, int& mismatches) {
        for (int i = 0; i < 20000; ++i) {
            if (display_date_from_file_name(file, true) != expected) {
                ++mismatches;
            }
        }
    };
    int first_mismatches = 0;
    int second_mismatches = 0;
    std::thread first(convert_many, "a-20250107T231500Z.png", "08/01/2025 01:15", std::ref(first_mismatches));
    std::thread second(convert_many, "b-20301231T235900Z.png", "01/01/2031 01:59", std::ref(second_mismatches));
    first.join();
    second.join();
    EXPECT_EQ(first_mismatches, 0);
    EXPECT_EQ(second_mismatches, 0);
}

TEST(utc_to_local_time, shifts_by_the_zone_offset_and_carries_overflowing_fields) {
    scoped_time_zone zone(zone_with_summer_time);
    std::tm utc{};
    utc.tm_year = 2025 - 1900;
    utc.tm_mon = 6;
    utc.tm_mday = 31;
    utc.tm_hour = 23;
    utc.tm_min = 90;  // 1 August 00:30 UTC
    const std::tm local = issue_reporter::utc_to_local_time(utc);
    EXPECT_EQ(local.tm_year, 2025 - 1900);
    EXPECT_EQ(local.tm_mon, 7);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(local.tm_hour, 2);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_GT(local.tm_isdst, 0);

    utc.tm_mon = 0;
    EXPECT_EQ(issue_reporter::utc_to_local_time(utc).tm_isdst, 0);
}

TEST(compact_timestamp_to_iso, joins_the_fixed_positions_of_a_sixteen_character_text) {
    EXPECT_EQ(compact_timestamp_to_iso("20250107T231500Z"), "2025-01-07T23:15:00Z");
    // Nothing is checked, not even the letters at 8 and 15.
    EXPECT_EQ(compact_timestamp_to_iso("abcdefghijklmnop"), "abcd-ef-ghTjk:lm:noZ");
    EXPECT_EQ(compact_timestamp_to_iso("20250107T231500"), "");
    EXPECT_EQ(compact_timestamp_to_iso("20250107T231500ZZ"), "");
    EXPECT_EQ(compact_timestamp_to_iso(""), "");
}

TEST(utc_timestamps, have_their_fixed_shapes_and_tell_the_current_utc_time) {
    const std::regex compact(R"(\d{8}T\d{6}Z)");
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    const std::regex iso_ms(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(std::regex_match(issue_reporter::utc_timestamp_compact(), compact));
        EXPECT_TRUE(std::regex_match(issue_reporter::utc_timestamp_iso(), iso));
        EXPECT_TRUE(std::regex_match(issue_reporter::utc_timestamp_iso_ms(), iso_ms));
    }

    // Independent of the local zone: the stamp names the moment the system clock gives, within a
    // second. Not std::time: it reads a coarser clock, which may still be in the last second when
    // the system clock has passed into the next.
    scoped_time_zone zone(zone_minus_5);
    const auto clock_seconds = [] {
        return std::chrono::system_clock::to_time_t(
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    };
    const std::time_t before = clock_seconds();
    const std::string stamp = issue_reporter::utc_timestamp_compact();
    const std::time_t after = clock_seconds();
    std::tm fields{};
    std::istringstream in(stamp);
    in >> std::get_time(&fields, "%Y%m%dT%H%M%SZ");
    ASSERT_FALSE(in.fail()) << stamp;
    const std::time_t moment = timegm(&fields);
    EXPECT_GE(moment, before);
    EXPECT_LE(moment, after);
}

}  // namespace
