#include "platform/wide_console.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace issue_reporter::platform {

namespace {

void append_utf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unbuffered: every insertion goes to stdout at once, in one write, so lines from the notification
// thread and the main thread do not tear.
class utf8_stdout_buffer : public std::wstreambuf {
protected:
    std::streamsize xsputn(const wchar_t* text, std::streamsize count) override {
        std::string bytes;
        for (std::streamsize index = 0; index < count; ++index) {
            append_utf8(bytes, static_cast<char32_t>(text[index]));
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return count;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const wchar_t character = traits_type::to_char_type(c);
        xsputn(&character, 1);
        return c;
    }

    int sync() override { return std::fflush(stdout) == 0 ? 0 : -1; }
};

}  // namespace

void share_standard_output_with_wide_stream() {
    // Never destroyed: std::wcout may still be flushed while the process ends.
    static auto* buffer = new utf8_stdout_buffer;
    std::wcout.rdbuf(buffer);
}

}  // namespace issue_reporter::platform
