#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace issue_reporter::platform {

struct file_closer {
    void operator()(std::FILE* file) const;
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// A capture opened for reading in binary mode, with its size at the moment it was opened.
struct opened_file {
    file_handle file;
    std::uint64_t size = 0;
};

// Opens a regular file for reading without ever waiting in the open: a named pipe, a device, a
// socket or a folder carrying a capture's name is refused before it could block or be read from,
// as is anything that cannot be opened. Stands in for fopen(path, "rb") on a capture.
std::optional<opened_file> open_regular_file(const std::filesystem::path& path);

}  // namespace issue_reporter::platform
