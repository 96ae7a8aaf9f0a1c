#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace issue_reporter {

// The current UTC time as "%Y%m%dT%H%M%SZ" (16 characters), part of the log file's name.
std::string utc_timestamp_compact();
// The current UTC time as "%FT%TZ".
std::string utc_timestamp_iso();
// The current UTC time as "%FT%T", ".", three millisecond digits, "Z".
std::string utc_timestamp_iso_ms();

// A compact stamp rewritten as "YYYY-MM-DDTHH:MM:SSZ" by position, without checking any character;
// the empty text unless the stamp is exactly 16 characters long.
std::string compact_timestamp_to_iso(const std::string& compact);

// The same moment in local time, daylight saving included. Out-of-range fields carry over.
std::tm utc_to_local_time(std::tm utc);

// The capture date in a file name of the shape "name-20250107T231500Z.png" (the text between the
// first "-" and the first "."), as "%d/%m/%Y %H:%M", shifted to local time when `to_local`.
// The stamp must be whole through the seconds (8 digits, "T", 6 digits), then end or go on with
// "Z", after which anything is ignored. The empty text for ".log" files and for names without a
// whole, readable stamp.
std::string display_date_from_file_name(const std::filesystem::path& file, bool to_local);

}  // namespace issue_reporter
