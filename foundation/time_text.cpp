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

// ---- Reading "%Y%m%dT%H%M%SZ" the way std::get_time does in the classic locale, without building a
// stream and a locale per file name. Each rule below mirrors one of the library's: leading white
// space is skipped, a number takes up to its width in digits and stops early at a non-digit or once
// it exceeds its maximum, %d may start with one blank, letters match in either case, and text that
// ends right after a field ends the parse without an error.

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char to_lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct stamp_field {
    char code;  // the conversion letter, or 0 for a literal
    char literal;
    int min;
    int max;
    int width;
    int std::tm::*member;
    int offset;  // stored value = read value + offset
};

constexpr std::array<stamp_field, 8> compact_stamp_format = {{
    {'Y', 0, 0, 9999, 4, &std::tm::tm_year, -1900},
    {'m', 0, 1, 12, 2, &std::tm::tm_mon, -1},
    {'d', 0, 1, 31, 2, &std::tm::tm_mday, 0},
    {0, 'T', 0, 0, 0, nullptr, 0},
    {'H', 0, 0, 23, 2, &std::tm::tm_hour, 0},
    {'M', 0, 0, 59, 2, &std::tm::tm_min, 0},
    {'S', 0, 0, 60, 2, &std::tm::tm_sec, 0},
    {0, 'Z', 0, 0, 0, nullptr, 0},
}};

// Reads the number at `pos`; false when no digit was read or the value is out of range.
bool read_number(std::string_view text, std::size_t& pos, const stamp_field& field, int& value) {
    int digits = 0;
    value = 0;
    while (pos < text.size() && digits < field.width) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > field.max) {
            break;
        }
        ++pos;
        ++digits;
    }
    return digits > 0 && value >= field.min && value <= field.max;
}

// The fields of a compact stamp, or nothing when std::get_time would report a failure.
std::optional<std::tm> parse_compact_stamp(std::string_view text) {
    std::tm fields{};
    std::size_t pos = 0;
    while (pos < text.size() && is_c_space(text[pos])) {
        ++pos;
    }
    if (pos == text.size()) {
        return std::nullopt;
    }
    for (const stamp_field& field : compact_stamp_format) {
        if (pos == text.size()) {
            return std::nullopt;
        }
        if (field.code == 0) {
            if (to_lower_ascii(text[pos]) != to_lower_ascii(field.literal)) {
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        if (field.code == 'd' && is_c_space(text[pos])) {
            ++pos;
        }
        int value = 0;
        if (!read_number(text, pos, field, value)) {
            return std::nullopt;
        }
        fields.*field.member = value + field.offset;
        if (pos == text.size()) {
            break;  // the text ended with a whole field: the library stops here without an error
        }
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
