/*
 * Tests the stream used to upload a capture. open_file_upload_stream gives a null pointer for what
 * it cannot open as a file. Otherwise it gives a default_underlying_stream whose expected_size is
 * the file's size at opening. Reads of any size then return exactly those bytes and ignore data
 * appended later. If the file shrinks below the announced size, the stream is marked bad.
 */
#include "foundation/file_upload_stream.h"

#include "tests/support/stuck_open_guard.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using issue_reporter::stream_utils::default_underlying_stream;
using issue_reporter::stream_utils::open_file_upload_stream;
namespace fs = std::filesystem;

// Bytes that differ from their neighbours and include zeros, so a lost, repeated or padded chunk shows.
std::string recording_bytes(std::size_t size) {
    // For example, i = 0, 1 and 2 give bytes 0, 131 and 6 (262 mod 256). The i / 251 term shifts
    // the pattern so it does not simply repeat every 256 bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
    }
    return bytes;
}

// Reads until a read returns no bytes; appending only gcount bytes keeps leftover buffer contents
// out of the result.
std::string read_in_chunks(default_underlying_stream& stream, std::size_t chunk) {
    std::string received;
    std::string buffer(chunk, '\0');
    do {
        stream.read(buffer.data(), static_cast<std::streamsize>(chunk));
        received.append(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    } while (stream.gcount() > 0);
    return received;
}

class file_upload_stream : public ::testing::Test {
protected:
    test_support::temp_folder folder;
};

TEST_F(file_upload_stream, gives_the_file_byte_for_byte_to_reads_of_any_size) {
    const std::string bytes = recording_bytes(100003);
    const fs::path file = folder.write("clip-20250107T231500Z.webm", bytes);
    // 100003 is a multiple of none of these sizes except 1, so each run ends with a short read; 1
    // << 20 is larger than the whole file.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536},
                                     std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        // A fresh stream per size, since the previous one was read to its end.
        const auto stream = open_file_upload_stream(file);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->expected_size, bytes.size());
        EXPECT_EQ(read_in_chunks(*stream, chunk), bytes);
        EXPECT_FALSE(stream->bad());
    }

    // Single characters and blocks in turn come out in order too.
    const auto stream = open_file_upload_stream(file);
    std::string received(1, static_cast<char>(stream->get()));
    received += read_in_chunks(*stream, 5000);
    EXPECT_EQ(received, bytes);
}

TEST_F(file_upload_stream, sends_what_the_file_held_when_it_was_opened_and_no_more) {
    const std::string bytes = recording_bytes(10000);
    const fs::path file = folder.write("game-20250107T231500Z.log", bytes);
    const auto stream = open_file_upload_stream(file);
    ASSERT_NE(stream, nullptr);
    // Appends after the stream was opened; the stream still announces and delivers the original
    // 10000 bytes.
    std::ofstream(file, std::ios::binary | std::ios::app) << "lines written during the upload\n";

    EXPECT_EQ(stream->expected_size, 10000U);
    EXPECT_EQ(read_in_chunks(*stream, 4096), bytes);
    EXPECT_FALSE(stream->bad());
}

// A file that shrinks under the upload can no longer fill the announced size: the stream breaks
// instead of passing off zeros or a short body as the file.
TEST_F(file_upload_stream, a_file_that_shrinks_while_it_is_read_breaks_the_stream) {
    const std::string bytes = recording_bytes(10000);
    const fs::path file = folder.write("game-20250107T231500Z.log", bytes);
    const auto stream = open_file_upload_stream(file);
    ASSERT_NE(stream, nullptr);

    std::string buffer(4096, '\0');
    stream->read(buffer.data(), 4096);
    ASSERT_EQ(stream->gcount(), 4096);
    EXPECT_EQ(buffer, bytes.substr(0, 4096));

    // After 4096 bytes are read, the next 4096 would need bytes up to 8191, but only 5000 remain.
    // The read sets badbit and hands over none of the 904 bytes still there, and later reads give
    // nothing.
    fs::resize_file(file, 5000);
    stream->read(buffer.data(), 4096);
    EXPECT_TRUE(stream->bad());
    EXPECT_EQ(stream->gcount(), 0);
    stream->read(buffer.data(), 4096);
    EXPECT_EQ(stream->gcount(), 0);
}

TEST_F(file_upload_stream, a_log_far_larger_than_memory_is_announced_whole_and_read_as_asked) {
    const fs::path file = folder.path() / "game-big.log";
    std::ofstream(file).put('x');
    // 40 << 30 is 42949672960 bytes. One written 'x' followed by a resize leaves the rest as a
    // hole that reads as zeros.
    const std::uintmax_t forty_gib = std::uintmax_t{40} << 30;
    fs::resize_file(file, forty_gib);  // sparse: no disk space, no time

    const auto stream = open_file_upload_stream(file);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->expected_size, forty_gib);
    // Filled with '?' so any byte the read did not overwrite would show.
    std::string chunk(1 << 20, '?');
    stream->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    ASSERT_EQ(stream->gcount(), 1 << 20);
    EXPECT_EQ(chunk, "x" + std::string((1 << 20) - 1, '\0'));
}

TEST_F(file_upload_stream, is_not_made_for_what_cannot_be_opened_as_a_file) {
    // had_to_release staying false shows the guard never had to free a call left waiting on this
    // path.
    test_support::stuck_open_guard pipe(folder.path() / "game-20250107T231500Z.log");
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(open_file_upload_stream(pipe.path()), nullptr);
    EXPECT_EQ(open_file_upload_stream(folder.path() / "vanished.webm"), nullptr);
    EXPECT_FALSE(pipe.had_to_release());
}

}  // namespace
