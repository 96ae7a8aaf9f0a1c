#include "submission/console_redaction.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace issue_reporter {

namespace {

bool ends_address(char c) {
    return c == '"' || c == '\'' || c == '<' || c == '>' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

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

// Walks a JSON string token whose opening quote is at `start`, calling `visit` with the position and
// the decoded character of each character of its content (one outside ASCII decodes as 0x80).
// Returns the position of the closing quote. The text was checked to be JSON; the bounds are kept
// all the same.
template <typename Visit>
std::size_t walk_string(std::string_view text, std::size_t start, Visit visit) {
    std::size_t at = start + 1;
    while (at < text.size() && text[at] != '"') {
        char decoded = text[at];
        std::size_t length = 1;
        if (text[at] == '\\' && at + 1 < text.size()) {
            const char kind = text[at + 1];
            if (kind == 'u') {
                const std::size_t code = hex_value(text.substr(std::min(at + 2, text.size()), 4));
                decoded = code < 0x80 ? static_cast<char>(code) : static_cast<char>(0x80);
                length = 6;
            } else {
                static constexpr std::string_view escaped = "\"\\/bfnrt";
                static constexpr std::string_view meant = "\"\\/\b\f\n\r\t";
                const std::size_t which = escaped.find(kind);
                decoded = which == std::string_view::npos ? kind : meant[which];
                length = 2;
            }
        } else if (static_cast<unsigned char>(decoded) >= 0x80) {
            decoded = static_cast<char>(0x80);
        }
        visit(at, decoded);
        at += length;
    }
    return std::min(at, text.size() - 1);
}

}  // namespace

std::string without_query(const std::string& address) { return address.substr(0, address.find('?')); }

std::string without_address_queries(const std::string& text) {
    constexpr std::string_view scheme_mark = "://";
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t mark = text.find(scheme_mark, position);
        if (mark == std::string::npos) {
            result.append(text, position, std::string::npos);
            break;
        }
        std::size_t end = mark + scheme_mark.size();
        while (end < text.size() && !ends_address(text[end])) {
            ++end;
        }
        const std::size_t query = std::string_view(text).substr(mark, end - mark).find('?');
        const std::size_t keep_until = query == std::string_view::npos ? end : mark + query;
        result.append(text, position, keep_until - position);
        position = end;
    }
    return result;
}

std::string answer_for_console(const std::string& answer) {
    // The JSON reader, like the console, takes a zero byte for the end of the text.
    const std::string_view text = std::string_view(answer).substr(0, answer.find('\0'));
    if (!nlohmann::json::accept(text)) {
        return without_address_queries(std::string(text));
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
        if (is_key) {
            open.back().expecting_key = false;
            last_key.clear();
            const std::size_t end = walk_string(text, at, [&](std::size_t, char decoded) { last_key += decoded; });
            shown.append(text.substr(at, end + 1 - at));
            at = end + 1;
            continue;
        }
        std::size_t cut = std::string_view::npos;
        const bool signed_address = !open.empty() && open.back().object && last_key == "upload_url";
        const std::size_t end = walk_string(text, at, [&](std::size_t position, char decoded) {
            if (signed_address && decoded == '?' && cut == std::string_view::npos) {
                cut = position;
            }
        });
        if (cut == std::string_view::npos) {
            shown.append(text.substr(at, end + 1 - at));
        } else {
            shown.append(text.substr(at, cut - at));
            shown += '"';
        }
        at = end + 1;
    }
    return shown;
}

}  // namespace issue_reporter
