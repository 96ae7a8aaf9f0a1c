#include "submission/console_redaction.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace issue_reporter {

namespace {

constexpr std::size_t none = std::string_view::npos;

// One character of a text as it is meant, and the length it is written with: a JSON escape ("\/",
// "\u003f") is one character. Anything outside ASCII is meant as 0x80, which no rule below looks for.
struct written_char {
    char meant;
    std::uint8_t length;
};
// Characters written one after the other from `start`.
struct written_text {
    std::size_t start = 0;
    std::vector<written_char> characters;
};

std::size_t hex_value(std::string_view digits) {
    std::size_t value = 0;
    for (const char c : digits) {
        value *= 16;
        if (c >= '0' && c <= '9') {
            value += static_cast<std::size_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value += static_cast<std::size_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value += static_cast<std::size_t>(c - 'A' + 10);
        }
    }
    return value;
}

written_char read_char(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '\\' && at + 1 < text.size()) {
        const char kind = text[at + 1];
        if (kind == 'u') {
            const std::size_t length = std::min<std::size_t>(6, text.size() - at);
            const std::size_t code = hex_value(text.substr(at + 2, length - 2));
            return {code < 0x80 ? static_cast<char>(code) : static_cast<char>(0x80), static_cast<std::uint8_t>(length)};
        }
        static constexpr std::string_view escaped = "\"\\/bfnrt";
        static constexpr std::string_view meant = "\"\\/\b\f\n\r\t";
        const std::size_t which = escaped.find(kind);
        return {which == none ? kind : meant[which], 2};
    }
    return {static_cast<unsigned char>(c) >= 0x80 ? static_cast<char>(0x80) : c, 1};
}

// The characters from `at` up to the first byte, outside an escape, that `ends` takes for the end;
// `at` is left there.
template <typename Ends>
written_text read_run(std::string_view text, std::size_t& at, Ends ends) {
    written_text run{at, {}};
    while (at < text.size() && !ends(text[at])) {
        run.characters.push_back(read_char(text, at));
        at += run.characters.back().length;
    }
    return run;
}

// How a text is shown: as it is, as a text that may hold an address, or as an address.
enum class redaction { none, where_an_address_shows, address };

// The parts of an address that stay off the console, as character positions: the user information
// before its host, [user_begin, user_end), and its query, from query_begin to the end of the text.
struct secret_parts {
    std::size_t user_begin = 0;
    std::size_t user_end = 0;
    std::size_t query_begin = none;
};

// The secret parts of the characters [begin, end). A text that is surely an address loses both parts
// whenever it has them; any other word only where it looks like an address: user information where
// a scheme, a path or query after the host, or a password ("user:password@") shows one, a query
// where user information, a "/" or a ":" does.
secret_parts find_secret_parts(const std::vector<written_char>& text, std::size_t begin, std::size_t end,
                               bool surely_address) {
    const auto meant = [&](std::size_t i) { return i < end ? text[i].meant : '\0'; };
    const auto ends_host = [&](std::size_t i) { return meant(i) == '/' || meant(i) == '?' || meant(i) == '#'; };
    secret_parts parts;

    // The host begins after the scheme's "://", when the first "/" is that one, else at the start.
    std::size_t host = begin;
    while (host < end && !ends_host(host)) {
        ++host;
    }
    const bool has_scheme = host > begin && meant(host) == '/' && meant(host - 1) == ':' && meant(host + 1) == '/';
    host = has_scheme ? host + 2 : begin;
    std::size_t host_end = host;
    std::size_t last_at = none;
    for (; host_end < end && !ends_host(host_end); ++host_end) {
        if (meant(host_end) == '@') {
            last_at = host_end;
        }
    }
    bool has_password = false;
    for (std::size_t i = host; last_at != none && i < last_at; ++i) {
        has_password = has_password || meant(i) == ':';
    }
    const bool path_or_query_follows = host_end < end;
    if (last_at != none && (surely_address || has_scheme || has_password || path_or_query_follows)) {
        parts.user_begin = host;
        parts.user_end = last_at + 1;
    }

    bool looks_like_address = surely_address || parts.user_end > parts.user_begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (meant(i) == '?' && parts.query_begin == none) {
            parts.query_begin = i;
        }
        looks_like_address = looks_like_address || meant(i) == '/' || meant(i) == ':';
    }
    if (!looks_like_address) {
        parts.query_begin = none;
    }
    return parts;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Appends the run as written, without the parts that `kind` keeps off the console. A run that may
// hold addresses is taken word by word, but a query runs on to the end of the run: within quotes it
// may hold anything.
void append_shown(std::string& shown, std::string_view text, const written_text& run, redaction kind) {
    const std::vector<written_char>& characters = run.characters;
    std::vector<std::pair<std::size_t, std::size_t>> user_information;
    std::size_t query_begin = none;
    const auto take = [&](const secret_parts& parts) {
        if (parts.user_end > parts.user_begin) {
            user_information.emplace_back(parts.user_begin, parts.user_end);
        }
        query_begin = parts.query_begin;
    };
    if (kind == redaction::address) {
        take(find_secret_parts(characters, 0, characters.size(), true));
    } else if (kind == redaction::where_an_address_shows) {
        for (std::size_t begin = 0; begin < characters.size() && query_begin == none;) {
            std::size_t end = begin;
            while (end < characters.size() && !is_space(characters[end].meant)) {
                ++end;
            }
            take(find_secret_parts(characters, begin, end, false));
            begin = end + 1;
        }
    }
    std::size_t at = run.start;
    std::size_t next_secret = 0;
    for (std::size_t i = 0; i < characters.size() && i < query_begin; ++i) {
        while (next_secret < user_information.size() && i >= user_information[next_secret].second) {
            ++next_secret;
        }
        if (next_secret == user_information.size() || i < user_information[next_secret].first) {
            shown.append(text.substr(at, characters[i].length));
        }
        at += characters[i].length;
    }
}

bool ends_word(char c) { return c == '\'' || c == '<' || c == '>' || is_space(c); }

bool ends_string(char c) { return c == '"'; }

bool ends_bare_word(char c) { return c == '"' || ends_word(c); }

// Appends the quoted string whose opening quote is at `at`, shown as `kind` says, and moves `at` past
// its closing quote, if it has one. Gives the string's characters.
written_text append_quoted(std::string& shown, std::string_view text, std::size_t& at, redaction kind) {
    shown += text[at];
    ++at;
    written_text content = read_run(text, at, ends_string);
    append_shown(shown, text, content, kind);
    if (at < text.size()) {
        shown += text[at];
        ++at;
    }
    return content;
}

}  // namespace

std::string address_for_console(const std::string& address) {
    // Taken byte for byte: the address was read from JSON already.
    written_text run;
    run.characters.reserve(address.size());
    for (const char c : address) {
        run.characters.push_back({static_cast<unsigned char>(c) >= 0x80 ? static_cast<char>(0x80) : c, 1});
    }
    std::string shown;
    append_shown(shown, address, run, redaction::address);
    return shown;
}

std::string text_for_console(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            // To its closing quote, white space and all: a query may hold anything.
            append_quoted(shown, text, at, redaction::where_an_address_shows);
        } else if (ends_word(c)) {
            shown += c;
            ++at;
        } else {
            append_shown(shown, text, read_run(text, at, ends_bare_word), redaction::where_an_address_shows);
        }
    }
    return shown;
}

std::string answer_for_console(const std::string& answer) {
    // The JSON reader, like the console, takes a zero byte for the end of the text.
    const std::string_view text = std::string_view(answer).substr(0, answer.find('\0'));
    if (!nlohmann::json::accept(text)) {
        return text_for_console(std::string(text));
    }
    std::string shown;
    shown.reserve(text.size());
    // For each open container: whether it is an object, and whether its next string is a key.
    struct container {
        bool object;
        bool expecting_key;
    };
    std::vector<container> open;
    std::string last_key;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '"') {
            if (c == '{' || c == '[') {
                open.push_back({c == '{', c == '{'});
            } else if ((c == '}' || c == ']') && !open.empty()) {
                open.pop_back();
            } else if (c == ',' && !open.empty() && open.back().object) {
                open.back().expecting_key = true;
            }
            shown += c;
            ++at;
            continue;
        }
        const bool is_key = !open.empty() && open.back().object && open.back().expecting_key;
        const bool upload_address = !is_key && !open.empty() && open.back().object && last_key == "upload_url";
        // Any other value may be an address too (a "self" link, a download address), and is shown as
        // a quoted string of text that is not JSON is.
        const redaction kind =
            is_key ? redaction::none : upload_address ? redaction::address : redaction::where_an_address_shows;
        const written_text content = append_quoted(shown, text, at, kind);
        if (is_key) {
            open.back().expecting_key = false;
            last_key.clear();
            for (const written_char& character : content.characters) {
                last_key += character.meant;
            }
        }
    }
    return shown;
}

}  // namespace issue_reporter
