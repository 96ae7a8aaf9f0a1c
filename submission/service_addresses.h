#pragma once

#include "foundation/app_options.h"

#include <string>

namespace issue_reporter {

// The feedback service's addresses, made by plain concatenation: nothing is escaped or trimmed, so
// a base address ending in "/" gives a doubled slash.

std::string build_lookup_address(const std::string& base_url, const std::string& namespace_name,
                                 const std::string& build_id);

std::string create_issue_address(const app_options& options);

// The new issue's page in the service's admin site (opened in the browser, never requested).
std::string issue_web_address(const app_options& options, const std::string& issue_id);

}  // namespace issue_reporter
