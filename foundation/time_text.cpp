#include "foundation/time_text.h"

#include "foundation/debug_print.h"
#include "foundation/file_helpers.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace issue_reporter {

namespace {

using std::chrono::system_clock;

// One reading of the clock: whole seconds (truncated toward zero) and the milliseconds within them.
struct clock_reading {
    std::time_t seconds;
    int milliseconds;
};

clock_reading read_clock() {
    const auto since_epoch = system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
    return {static_cast<std::time_t>(seconds.count()), static_cast<int>(milliseconds.count())};
}

// strftime into a small buffer; the empty text when the result does not fit or is empty.
std::string format_tm(const std::tm& fields, const char* format) {
    std::array<char, 64> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &fields);
    return std::string(buffer.data(), length);
}

std::string format_utc(std::time_t seconds, const char* format) {
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return format_tm(fields, format);
}

// ---- Reading "%Y%m%dT%H%M%SZ" by hand, without a stream and a locale per file name. A stamp counts
// only when it is whole through the seconds: 8 digits, "T", 6 digits at the start of the date text.
// std::get_time would also take a stamp cut short ("1", "2025", "20250107", "20250107T2315") and
// leave the missing fields zero, which dates the file in a minute, an hour or a day that was never in
// its name (day 0 shows as the last day of the month before). Within a whole stamp the library's rules
// hold: letters match in either case, each number must lie in its range (seconds up to 60), and the
// closing "Z" may be left out where the date text ends after the seconds; what follows a "Z" is
// ignored, anything else in its place is no date.

char to_lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct stamp_field {
    char literal;  // a letter to match, or 0 for a number
    int min;
    int max;
    int width;
    int std::tm::*member;
    int offset;  // stored value = read value + offset
};

constexpr std::array<stamp_field, 8> compact_stamp_format = {{
    {0, 0, 9999, 4, &std::tm::tm_year, -1900},
    {0, 1, 12, 2, &std::tm::tm_mon, -1},
    {0, 1, 31, 2, &std::tm::tm_mday, 0},
    {'T', 0, 0, 1, nullptr, 0},
    {0, 0, 23, 2, &std::tm::tm_hour, 0},
    {0, 0, 59, 2, &std::tm::tm_min, 0},
    {0, 0, 60, 2, &std::tm::tm_sec, 0},
    {'Z', 0, 0, 1, nullptr, 0},
}};

// The fields of the whole stamp at the start of `text`, or nothing when it is not there.
std::optional<std::tm> parse_compact_stamp(std::string_view text) {
    std::tm fields{};
    std::size_t pos = 0;
    for (const stamp_field& field : compact_stamp_format) {
        if (field.literal == 'Z' && pos == text.size()) {
            return fields;
        }
        if (text.size() - pos < static_cast<std::size_t>(field.width)) {
            return std::nullopt;
        }
        if (field.literal != 0) {
            if (to_lower_ascii(text[pos]) != to_lower_ascii(field.literal)) {
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        int value = 0;
        for (int digit = 0; digit < field.width; ++digit, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        if (value < field.min || value > field.max) {
            return std::nullopt;
        }
        fields.*field.member = value + field.offset;
    }
    return fields;
}

}  // namespace

std::string utc_timestamp_compact() {
    return format_utc(read_clock().seconds, "%Y%m%dT%H%M%SZ");
}

std::string utc_timestamp_iso() {
    return format_utc(read_clock().seconds, "%FT%TZ");
}

std::string utc_timestamp_iso_ms() {
    const clock_reading now = read_clock();
    std::array<char, 8> milliseconds{};
    std::snprintf(milliseconds.data(), milliseconds.size(), ".%03dZ", now.milliseconds);
    return format_utc(now.seconds, "%FT%T") + milliseconds.data();
}

std::string compact_timestamp_to_iso(const std::string& compact) {
    if (compact.size() != 16) {
        return {};
    }
    std::string iso;
    iso.reserve(20);
    iso.append(compact, 0, 4).append("-");
    iso.append(compact, 4, 2).append("-");
    iso.append(compact, 6, 2).append("T");
    iso.append(compact, 9, 2).append(":");
    iso.append(compact, 11, 2).append(":");
    iso.append(compact, 13, 2).append("Z");
    return iso;
}

std::tm utc_to_local_time(std::tm utc) {
    // timegm normalises the fields; localtime_r keeps this safe beside other threads.
    const std::time_t moment = timegm(&utc);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        return utc;
    }
    return local;
}

std::string display_date_from_file_name(const std::filesystem::path& file, bool to_local) {
    static const std::vector<std::string> log_extension = {".log"};
    const std::filesystem::path name_path = file.filename();
    if (has_extension(name_path, log_extension)) {
        return {};
    }
    const std::string& name = name_path.native();
    const std::size_t dash = name.find('-');
    const std::size_t dot = name.find('.');
    if (dash == std::string::npos || dot == std::string::npos || dash > dot) {
        return {};
    }
    const std::string_view date_text = std::string_view(name).substr(dash + 1, dot - dash - 1);

    std::optional<std::tm> fields = parse_compact_stamp(date_text);
    if (!fields) {
        debug_print("Failed to parse date string: {}", date_text);
        return {};
    }
    if (to_local) {
        fields = utc_to_local_time(*fields);
    }
    std::string shown = format_tm(*fields, "%d/%m/%Y %H:%M");
    if (shown.empty()) {
        debug_print("Failed to convert date string: {}", date_text);
        return {};
    }
    return shown;
}

}  // namespace issue_reporter
