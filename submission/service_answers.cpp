#include "submission/service_answers.h"

#include "foundation/debug_print.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>

namespace issue_reporter {

namespace {

using json = nlohmann::json;

const json null_value;

// Parses the whole answer; throws for anything that is not exactly one JSON value.
json parse_answer(const std::string& text) { return json::parse(text, nullptr, true, false); }

// The member `key` of the answer's top-level object, read in place (a deep value is not copied); a
// missing member and a top-level null read as null. Throws when the top level is another type.
const json& member_of(const json& answer, const std::string& key) {
    if (answer.is_null()) {
        return null_value;
    }
    if (!answer.is_object()) {
        throw std::runtime_error("the answer is not a JSON object");
    }
    const auto found = answer.find(key);
    return found == answer.end() ? null_value : *found;
}

int to_int(const json& value) {
    if (value.is_number_unsigned()) {
        return static_cast<int>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer()) {
        return static_cast<int>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // Out of range has no meaningful value; converting it would be undefined.
        if (!(truncated >= std::numeric_limits<int>::min() && truncated <= std::numeric_limits<int>::max())) {
            throw std::out_of_range("the number does not fit a 32-bit integer");
        }
        return static_cast<int>(truncated);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    throw std::invalid_argument("the value is not a number");
}

}  // namespace

std::optional<std::vector<std::string>> read_json_array_field(const std::string& text,
                                                              const std::string& array_key,
                                                              const std::string& field_key) {
    try {
        const json answer = parse_answer(text);
        const json& array = member_of(answer, array_key);
        if (!array.is_array()) {
            throw std::invalid_argument("the value is not an array");
        }
        std::vector<std::string> fields;
        fields.reserve(array.size());
        for (const json& element : array) {
            // at() throws for a non-object element and a missing field; get() for a non-string.
            fields.push_back(element.at(field_key).get<std::string>());
        }
        return fields;
    } catch (const std::exception& error) {
        debug_print("{}", error.what());
        return std::nullopt;
    }
}

std::optional<int> read_json_int(const std::string& text, const std::string& key) {
    try {
        return to_int(member_of(parse_answer(text), key));
    } catch (const std::exception& error) {
        debug_print("{}", error.what());
        return std::nullopt;
    }
}

std::optional<std::string> read_json_string(const std::string& text, const std::string& key) {
    try {
        return member_of(parse_answer(text), key).get<std::string>();
    } catch (const std::exception& error) {
        debug_print("{}", error.what());
        return std::nullopt;
    }
}

}  // namespace issue_reporter
