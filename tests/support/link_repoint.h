#pragma once

#include <filesystem>

namespace test_support {

// Points a symbolic link at another target as `ln -sfn` does: a new link under a passing name,
// renamed over the old one in one step, so that the name never goes missing.
inline void repoint_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    const std::filesystem::path passing = link.string() + ".new";
    std::filesystem::create_directory_symlink(target, passing);
    std::filesystem::rename(passing, link);
}

}  // namespace test_support
