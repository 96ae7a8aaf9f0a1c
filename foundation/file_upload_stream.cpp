/*
 * Streams a file's bytes into an upload body without loading the whole file. file_body_buffer is a
 * read-only streambuf over an unbuffered FILE that counts down the size announced at open, and
 * file_upload_stream hands it to default_underlying_stream together with that size. Bulk reads go
 * through xsgetn straight into the caller's memory. Single-character reads go through underflow
 * and a 4096-byte buffer, and xsgetn empties that buffer first, so no byte is skipped or repeated.
 */
#include "foundation/file_upload_stream.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <utility>

namespace issue_reporter::stream_utils {

file_body_buffer::file_body_buffer(platform::file_handle file, std::uint64_t size)
    : file(std::move(file)), remaining(size) {
    // The transfer asks for large chunks: they go from the file straight into its buffer.
    std::setvbuf(this->file.get(), nullptr, _IONBF, 0);
}

std::size_t file_body_buffer::read_from_file(char* destination, std::size_t wanted) {
    // Clamped to what was announced: with 10 bytes remaining and 4096 wanted, only 10 are read;
    // the next call returns 0 without touching the file, so bytes appended after the open are
    // never sent.
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, remaining));
    if (wanted == 0) {
        return 0;
    }
    const std::size_t got = std::fread(destination, 1, wanted, file.get());
    remaining -= got;
    if (got < wanted) {
        // The announced size can no longer be sent: the file shrank or could not be read.
        throw std::ios_base::failure("the file ended before its announced size or could not be read");
    }
    return got;
}

std::streamsize file_body_buffer::xsgetn(char* destination, std::streamsize count) {
    std::streamsize taken = 0;
    // Bytes that a single-character read buffered come first.
    if (gptr() < egptr()) {
        taken = std::min<std::streamsize>(count, egptr() - gptr());
        std::memcpy(destination, gptr(), static_cast<std::size_t>(taken));
        // gbump takes an int; taken cannot exceed the 4096 bytes of small_reads, so the cast fits.
        gbump(static_cast<int>(taken));
    }
    if (taken < count) {
        taken += static_cast<std::streamsize>(
            read_from_file(destination + taken, static_cast<std::size_t>(count - taken)));
    }
    return taken;
}

file_body_buffer::int_type file_body_buffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const std::size_t got = read_from_file(small_reads.data(), small_reads.size());
    // Zero here means the announced size is used up, which the stream sees as end of file.
    if (got == 0) {
        return traits_type::eof();
    }
    setg(small_reads.data(), small_reads.data(), small_reads.data() + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize file_body_buffer::showmanyc() {
    // Counts both the unread file bytes and those still waiting in small_reads: 100 left in the
    // file plus 3 buffered gives 103. The -1 at zero tells the stream that nothing more will come.
    const std::uint64_t available = remaining + static_cast<std::uint64_t>(egptr() - gptr());
    return available == 0 ? -1 : static_cast<std::streamsize>(available);
}

file_upload_stream::file_upload_stream(platform::opened_file opened)
    : default_underlying_stream(new file_body_buffer(std::move(opened.file), opened.size), opened.size) {}

std::shared_ptr<default_underlying_stream> open_file_upload_stream(const std::filesystem::path& path) {
    std::optional<platform::opened_file> opened = platform::open_regular_file(path);
    // Callers get null and must check it before reading.
    if (!opened) {
        return nullptr;
    }
    return std::make_shared<file_upload_stream>(std::move(*opened));
}

}  // namespace issue_reporter::stream_utils
