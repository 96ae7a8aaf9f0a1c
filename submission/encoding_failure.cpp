/*
 * Finds which input made the create body fail to encode by testing each one with the same JSON
 * writer, so the hint matches the real failure. File names come first, then title and description;
 * if all of them pass, the playtest or user id is left as the cause.
 */
#include "submission/encoding_failure.h"

#include <nlohmann/json.hpp>

namespace issue_reporter {

namespace {

// The create body's own rule: the JSON writer refuses what is not UTF-8.
bool is_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The text with every byte that is not part of a UTF-8 character shown as "?".
std::string with_invalid_bytes_shown(const std::string& text) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4; a continuation byte or any other byte gives 0.
        const std::size_t length = lead < 0x80            ? 1
                                   : (lead >> 5) == 0x06 ? 2
                                   : (lead >> 4) == 0x0E ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        const std::string character = length == 0 ? std::string() : text.substr(at, length);
        // A sequence cut short by the end of the text, or one the writer refuses, becomes one "?"
        // and the scan resumes at the next byte, so "\xC3(" shows as "?(".
        if (length != 0 && character.size() == length && is_utf8(character)) {
            shown += character;
            at += length;
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

}  // namespace

std::string encoding_failed_hint(const std::string& title, const std::string& description,
                                 const std::vector<std::string>& file_names) {
    for (const std::string& name : file_names) {
        if (!is_utf8(name)) {
            return "The issue could not be sent: the file name " + with_invalid_bytes_shown(name) + " is not UTF-8.";
        }
    }
    if (!is_utf8(title) || !is_utf8(description)) {
        return "The issue could not be sent: its title or description is not UTF-8.";
    }
    return "The issue could not be sent: its playtest or user id is not UTF-8.";
}

}  // namespace issue_reporter
