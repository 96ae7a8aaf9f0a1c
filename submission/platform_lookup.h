#pragma once

#include <string>

namespace issue_reporter {

// Asks the service for the build's platform; 0 when the answer gives none (a failed transfer
// included).
int fetch_platform_id(const std::string& base_url, const std::string& api_key,
                      const std::string& namespace_name, const std::string& build_id);

}  // namespace issue_reporter
