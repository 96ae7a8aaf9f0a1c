#pragma once

#include <string>
#include <vector>

namespace issue_reporter {

// Whether display date `a` ("%d/%m/%Y %H:%M", local time) goes before `b`: later dates first,
// unreadable ones after every date from 1970 to 3000, empty texts last. A strict weak ordering.
bool newer_date_first(const std::string& a, const std::string& b);

// Orders the display dates in place by newer_date_first; equivalent texts keep no particular order.
void sort_by_date(std::vector<std::string>& dates);

}  // namespace issue_reporter
