#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file (creating its folders) and returns its full path.
    std::filesystem::path write(const std::string& relative, const std::string& content = "") const;

private:
    std::filesystem::path path_;
};

}  // namespace test_support
