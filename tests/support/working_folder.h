#pragma once

#include <filesystem>

namespace test_support {

// Makes a folder the process's working folder while it lives, for paths named relative to it.
class working_folder {
public:
    explicit working_folder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
    ~working_folder() { std::filesystem::current_path(before_); }
    working_folder(const working_folder&) = delete;
    working_folder& operator=(const working_folder&) = delete;

private:
    const std::filesystem::path before_ = std::filesystem::current_path();
};

}  // namespace test_support
