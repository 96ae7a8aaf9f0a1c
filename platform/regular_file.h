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

// What tells a file apart from another that later takes its name, and from itself written to: its
// device and inode, its size and the time its content last changed.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;

    bool operator==(const file_identity&) const = default;
};

// A capture opened for reading in binary mode, with its size and identity at the moment it was
// opened.
struct opened_file {
    file_handle file;
    std::uint64_t size = 0;
    file_identity identity;
};

// Opens a regular file for reading without ever waiting in the open: a named pipe, a device, a
// socket or a folder carrying a capture's name is refused before it could block or be read from,
// as is anything that cannot be opened. Stands in for fopen(path, "rb") on a capture.
std::optional<opened_file> open_regular_file(const std::filesystem::path& path);

// The identity of the regular file that the path names now, following links as opening it would;
// nothing when it names no regular file. Opens nothing.
std::optional<file_identity> regular_file_identity(const std::filesystem::path& path);

}  // namespace issue_reporter::platform
