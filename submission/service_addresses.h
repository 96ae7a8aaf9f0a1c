#pragma once

#include "foundation/app_options.h"

#include <string>

namespace issue_reporter {

// The feedback service's addresses. The base address is taken as given (one ending in "/" gives a
// doubled slash); every id put into a path is one path segment, percent-encoded, so that no value
// can add segments, a query or a fragment to the address.

// The value as one path segment: letters, digits, "-._~", the sub-delimiters "!$&'()*+,;=", ":" and
// "@" keep their bytes; every other byte ("/", "?", "#", "%", blanks, control bytes, bytes beyond
// ASCII, and those a segment may not hold, such as quotes, brackets and braces) is written as "%XX".
// A segment "." or ".." has its dots encoded too, since a URL parser would otherwise take it for a
// step up or none.
std::string path_segment(const std::string& value);

std::string build_lookup_address(const std::string& base_url, const std::string& namespace_name,
                                 const std::string& build_id);

std::string create_issue_address(const app_options& options);

// The new issue's page in the service's admin site (opened in the browser, never requested).
std::string issue_web_address(const app_options& options, const std::string& issue_id);

}  // namespace issue_reporter
