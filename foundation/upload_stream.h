#pragma once

#include <cstdint>
#include <istream>
#include <sstream>

namespace issue_reporter::stream_utils {

// The body of one attachment upload, held whole in memory. Filled once on the main thread, drained
// by the HTTP transfer on the send worker. Always made with std::make_shared: the worker's list and
// the upload's client share it.
class default_underlying_stream : public std::basic_iostream<char> {
public:
    explicit default_underlying_stream(std::uint64_t expected_size)
        : std::basic_iostream<char>(new std::basic_stringbuf<char>(std::ios::in | std::ios::out)),
          expected_size(expected_size) {}

    ~default_underlying_stream() override { delete rdbuf(); }

    default_underlying_stream(const default_underlying_stream&) = delete;
    default_underlying_stream& operator=(const default_underlying_stream&) = delete;

    // The byte count the upload announces; nothing checks it against what was written.
    const std::uint64_t expected_size;
};

}  // namespace issue_reporter::stream_utils
