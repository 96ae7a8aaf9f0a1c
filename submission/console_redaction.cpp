#include "submission/console_redaction.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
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

// The parts of a text that stay off the console, as character positions: the user information
// before the host of each address in it, [begin, end) each, and the query or fragment of the first
// address that has one, from tail_begin to the end of the text.
struct secret_parts {
    std::vector<std::pair<std::size_t, std::size_t>> user_information;
    std::size_t tail_begin = none;
};

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

bool is_host_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

// Where the addresses in [begin, end) begin: at `begin`, and where another scheme ("https://")
// follows, as in two addresses joined by a comma.
std::vector<std::size_t> address_starts(const std::vector<written_char>& text, std::size_t begin, std::size_t end) {
    const auto meant = [&](std::size_t i) { return i < end ? text[i].meant : '\0'; };
    std::vector<std::size_t> starts = {begin};
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (meant(i) != ':' || meant(i + 1) != '/' || meant(i + 2) != '/') {
            continue;
        }
        std::size_t scheme = i;
        while (scheme > starts.back() && is_scheme_char(meant(scheme - 1))) {
            --scheme;
        }
        while (scheme < i && std::isalpha(static_cast<unsigned char>(meant(scheme))) == 0) {
            ++scheme;
        }
        if (scheme < i && scheme > starts.back()) {
            starts.push_back(scheme);
        }
    }
    return starts;
}

// The user information of the address in [begin, end), if it is to go: an address that is surely
// one loses it whenever it has it; any other word only where a scheme ("https://" or a
// scheme-relative "//"), a path or query after the host, or a password ("user:password@") shows an
// address.
std::optional<std::pair<std::size_t, std::size_t>> user_information_of(const std::vector<written_char>& text,
                                                                       std::size_t begin, std::size_t end,
                                                                       bool surely_address) {
    const auto meant = [&](std::size_t i) { return i < end ? text[i].meant : '\0'; };
    const auto ends_host = [&](std::size_t i) { return meant(i) == '/' || meant(i) == '?' || meant(i) == '#'; };

    // The host begins after the scheme's "://", when the first "/" is that one, or after a leading
    // "//"; else at the start.
    std::size_t host = begin;
    while (host < end && !ends_host(host)) {
        ++host;
    }
    const bool scheme_relative = meant(begin) == '/' && meant(begin + 1) == '/';
    const bool has_scheme =
        scheme_relative || (host > begin && meant(host) == '/' && meant(host - 1) == ':' && meant(host + 1) == '/');
    host = scheme_relative ? begin + 2 : has_scheme ? host + 2 : begin;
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
        return std::pair{host, last_at + 1};
    }
    return std::nullopt;
}

// True when a host name ("h.example.com", "127.0.0.1") ends right before `at`.
bool host_name_before(const std::vector<written_char>& text, std::size_t begin, std::size_t at) {
    std::size_t labels = 0;
    std::size_t label_length = 0;
    for (std::size_t i = at; i > begin; --i) {
        const char c = text[i - 1].meant;
        if (is_host_name_char(c)) {
            ++label_length;
        } else if (c == '.' && label_length > 0) {
            ++labels;
            label_length = 0;
        } else {
            break;
        }
    }
    return labels >= 1 && label_length > 0;
}

// The secret parts of the characters [begin, end). A text that is surely an address loses them
// whenever it has them; any other word only where it looks like an address: user information as
// user_information_of says; a query where user information, a "/" or a ":" shows an address, and a
// fragment where one shows before it ("issue #12:" keeps its "#"); either where it follows a host
// name ("h.example.com?...") and holds something.
secret_parts find_secret_parts(const std::vector<written_char>& text, std::size_t begin, std::size_t end,
                               bool surely_address) {
    secret_parts parts;
    const std::vector<std::size_t> starts = address_starts(text, begin, end);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : end;
        if (const auto user = user_information_of(text, starts[k], next, surely_address)) {
            parts.user_information.push_back(*user);
        }
    }

    bool address_shows = surely_address || !parts.user_information.empty();
    std::size_t query = none;
    std::size_t fragment = none;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i].meant;
        if (c == '?' && query == none) {
            query = i;
        } else if (c == '#' && fragment == none && query == none) {
            const bool after_host = i + 1 < end && host_name_before(text, begin, i);
            fragment = address_shows || after_host ? i : none;
        }
        address_shows = address_shows || c == '/' || c == ':';
    }
    if (query != none && !address_shows && !(query + 1 < end && host_name_before(text, begin, query))) {
        query = none;
    }
    parts.tail_begin = std::min(query, fragment);
    return parts;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Appends the run as written, without the parts that `kind` keeps off the console. A run that may
// hold addresses is taken word by word, but a query or fragment runs on to the end of the run:
// within quotes it may hold anything.
void append_shown(std::string& shown, std::string_view text, const written_text& run, redaction kind) {
    const std::vector<written_char>& characters = run.characters;
    std::vector<std::pair<std::size_t, std::size_t>> user_information;
    std::size_t tail_begin = none;
    const auto take = [&](const secret_parts& parts) {
        user_information.insert(user_information.end(), parts.user_information.begin(), parts.user_information.end());
        tail_begin = parts.tail_begin;
    };
    if (kind == redaction::address) {
        take(find_secret_parts(characters, 0, characters.size(), true));
    } else if (kind == redaction::where_an_address_shows) {
        for (std::size_t begin = 0; begin < characters.size() && tail_begin == none;) {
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
    for (std::size_t i = 0; i < characters.size() && i < tail_begin; ++i) {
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
