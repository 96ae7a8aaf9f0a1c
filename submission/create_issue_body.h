#pragma once

#include "foundation/app_options.h"

#include <string>
#include <vector>

namespace issue_reporter {

// The create-feedback request body: one compact JSON object with its keys in byte order. Throws
// nlohmann::json::type_error (316) when any text it writes is not valid UTF-8.
std::string make_create_issue_body(const app_options& options, const std::string& type_text,
                                   const std::string& title, const std::string& description,
                                   int platform_id, std::vector<std::string> file_names);

}  // namespace issue_reporter
