#include "submission/console_redaction.h"

#include <cctype>
#include <string_view>

namespace issue_reporter {

namespace {

bool ends_address(char c) {
    return c == '"' || c == '\'' || c == '<' || c == '>' || std::isspace(static_cast<unsigned char>(c)) != 0;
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

}  // namespace issue_reporter
