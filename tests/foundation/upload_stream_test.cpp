#include "foundation/upload_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using issue_reporter::stream_utils::default_underlying_stream;

// Every byte value, twice, so zero bytes and high bytes are in the body.
std::string binary_body() {
    std::string body;
    for (int round = 0; round < 2; ++round) {
        for (int value = 0; value < 256; ++value) {
            body.push_back(static_cast<char>(value));
        }
    }
    return body;
}

// Reads with the given request sizes, as the transfer's read callback does; the bytes and counts.
std::string drain(default_underlying_stream& stream, const std::vector<std::size_t>& sizes,
                  std::vector<std::streamsize>* counts = nullptr) {
    std::string received;
    for (std::size_t size : sizes) {
        std::string chunk(size, '\0');
        stream.read(chunk.data(), static_cast<std::streamsize>(size));
        received.append(chunk.data(), static_cast<std::size_t>(stream.gcount()));
        if (counts != nullptr) {
            counts->push_back(stream.gcount());
        }
    }
    return received;
}

TEST(default_underlying_stream, gives_back_exactly_the_written_bytes_to_reads_of_any_size) {
    const std::string body = binary_body();
    const auto stream = std::make_shared<default_underlying_stream>(body.size());
    EXPECT_EQ(stream->expected_size, body.size());
    stream->write(body.data(), static_cast<std::streamsize>(body.size()));

    std::vector<std::streamsize> counts;
    const std::string received = drain(*stream, {1, 0, 7, 100, 16384, 3}, &counts);
    EXPECT_EQ(received, body);
    // The read that asks past the end copies what is left, the one after it nothing.
    EXPECT_EQ(counts, (std::vector<std::streamsize>{1, 0, 7, 100, 404, 0}));
    EXPECT_TRUE(stream->eof());
}

TEST(default_underlying_stream, reads_nothing_from_an_empty_body) {
    const auto stream = std::make_shared<default_underlying_stream>(0);
    EXPECT_EQ(stream->expected_size, 0U);
    std::vector<std::streamsize> counts;
    EXPECT_EQ(drain(*stream, {16384}, &counts), "");
    EXPECT_EQ(counts, (std::vector<std::streamsize>{0}));
}

TEST(default_underlying_stream, announces_its_expected_size_whatever_was_written) {
    // Nothing compares the two: the writer is trusted to write exactly that many bytes.
    const auto stream = std::make_shared<default_underlying_stream>(10);
    stream->write("abc", 3);
    EXPECT_EQ(stream->expected_size, 10U);
    EXPECT_EQ(drain(*stream, {10}), "abc");
}

}  // namespace
