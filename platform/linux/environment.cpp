/*
 * Looks up an environment variable with getenv and copies its whole value, or gives nothing when
 * unset.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace issue_reporter::platform {

std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied at once, since later environment changes may alter the text getenv points to.
    return std::string(value);
}

}  // namespace issue_reporter::platform
