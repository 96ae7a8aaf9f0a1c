#pragma once

#include <optional>
#include <string>

namespace issue_reporter::platform {

// The value of a process environment variable, whole; empty when the variable is not set.
// Stands in for GetEnvironmentVariable: callers apply their own length rules.
std::optional<std::string> environment_value(const std::string& name);

}  // namespace issue_reporter::platform
