#include "foundation/date_sort.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace issue_reporter {

namespace {

// The last second the ordering tells apart: 31/12/3000 23:59:59 UTC. Dates outside 1970 to 3000
// all count as -1, like the texts that do not parse.
constexpr std::time_t latest_ordered_second = 32535215999;

// Seconds since the epoch of a display date read as local standard time, or -1. Fields the text
// does not provide stay zero, so a text without a year lands in 1900 and gives -1.
std::time_t date_seconds(const std::string& text) {
    std::tm fields{};
    std::istringstream stream(text);
    stream >> std::get_time(&fields, "%d/%m/%Y %H:%M");
    fields.tm_isdst = 0;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds < 0 || seconds > latest_ordered_second) {
        return -1;
    }
    return seconds;
}

struct keyed_date {
    bool empty;
    std::time_t seconds;
    std::string text;
};

bool goes_before(const keyed_date& a, const keyed_date& b) {
    if (a.empty) {
        return false;
    }
    if (b.empty) {
        return true;
    }
    return a.seconds > b.seconds;
}

keyed_date key_of(std::string text) {
    const bool empty = text.empty();
    const std::time_t seconds = empty ? -1 : date_seconds(text);
    return {empty, seconds, std::move(text)};
}

}  // namespace

bool newer_date_first(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return false;
    }
    if (b.empty()) {
        return true;
    }
    return date_seconds(a) > date_seconds(b);
}

void sort_by_date(std::vector<std::string>& dates) {
    // Each text is read once rather than at every comparison; the order is newer_date_first's.
    std::vector<keyed_date> keyed;
    keyed.reserve(dates.size());
    for (std::string& text : dates) {
        keyed.push_back(key_of(std::move(text)));
    }
    std::sort(keyed.begin(), keyed.end(), goes_before);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        dates[i] = std::move(keyed[i].text);
    }
}

}  // namespace issue_reporter
