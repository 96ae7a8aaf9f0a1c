/*
 * Checks that share_standard_output_with_wide_stream lets printf, cout and wcout write to standard
 * output in call order. The writes run in a forked child whose descriptor 1 points at a file. This
 * keeps the test process's own output untouched and lets the bytes be read back exactly.
 */
#include "platform/wide_console.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Standard output of a child process that runs the writes, as bytes.
std::string standard_output_of(void (*writes)()) {
    test_support::temp_folder folder;
    const auto file = folder.path() / "out";
    // Flushing first keeps the child from inheriting the parent's pending output and writing it
    // out again.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        writes();
        // _exit skips the normal stream flushing, so stdout is flushed by hand first.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(wide_console, narrow_and_wide_lines_all_reach_standard_output_in_order) {
    const std::string out = standard_output_of([] {
        issue_reporter::platform::share_standard_output_with_wide_stream();
        std::printf("Sending...\n");
        std::wcout << L"The user clicked in this toast" << std::endl;
        std::cout << "Closing..." << std::endl;
        std::wcout << L"caf\u00e9 \u2713 \U0001F4F7" << 7 << std::endl;
        std::printf("done\n");
    });
    EXPECT_EQ(out,
              "Sending...\nThe user clicked in this toast\nClosing...\n"
              "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x93\xB7" "7\ndone\n");
}

}  // namespace
