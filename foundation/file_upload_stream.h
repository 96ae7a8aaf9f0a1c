#pragma once

#include "foundation/upload_stream.h"
#include "platform/regular_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <streambuf>

namespace issue_reporter::stream_utils {

// Hands a file's bytes to the reader straight from disk, as it asks for them, and never more than
// the size the file had when it was opened. A file that ends early or fails to read throws, which
// the stream reading from it turns into bad(): the body is then broken, never padded or cut short.
class file_body_buffer : public std::basic_streambuf<char> {
public:
    file_body_buffer(platform::file_handle file, std::uint64_t size);

protected:
    std::streamsize xsgetn(char* destination, std::streamsize count) override;
    int_type underflow() override;
    std::streamsize showmanyc() override;

private:
    std::size_t read_from_file(char* destination, std::size_t wanted);

    platform::file_handle file;
    std::uint64_t remaining;
    std::array<char, 4096> small_reads{};
};

// An upload body read from a file on disk during the upload, so that a large recording or log is
// neither copied into memory nor read before the transfer needs it. Read on the send worker only.
class file_upload_stream : public default_underlying_stream {
public:
    explicit file_upload_stream(platform::opened_file opened);
};

// The file as an upload body announcing its size at the moment it was opened; nothing when it is
// not a regular file or cannot be opened. Never waits in the open.
std::shared_ptr<default_underlying_stream> open_file_upload_stream(const std::filesystem::path& path);

}  // namespace issue_reporter::stream_utils
