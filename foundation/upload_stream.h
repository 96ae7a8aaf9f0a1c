#pragma once

#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>

namespace issue_reporter::stream_utils {

// The body of one attachment upload. This class holds it whole in memory: filled once on the main
// thread, drained by the HTTP transfer on the send worker. Always made with std::make_shared: the
// worker's list and the upload's client share it. A body that cannot be read to its announced end
// leaves the stream bad(), and the transfer is then given up.
class default_underlying_stream : public std::basic_iostream<char> {
public:
    explicit default_underlying_stream(std::uint64_t expected_size)
        : default_underlying_stream(new std::basic_stringbuf<char>(std::ios::in | std::ios::out), expected_size) {}

    ~default_underlying_stream() override { delete rdbuf(); }

    default_underlying_stream(const default_underlying_stream&) = delete;
    default_underlying_stream& operator=(const default_underlying_stream&) = delete;

    // The byte count the upload announces; nothing checks it against what was written.
    const std::uint64_t expected_size;

protected:
    // For bodies kept elsewhere: the stream owns `buffer` and deletes it.
    default_underlying_stream(std::basic_streambuf<char>* buffer, std::uint64_t expected_size)
        : std::basic_iostream<char>(buffer), expected_size(expected_size) {}
};

}  // namespace issue_reporter::stream_utils
