#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// How many times `part` stands in `text`, one after another (not overlapping).
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

}  // namespace test_support
