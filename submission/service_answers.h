#pragma once

#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {

// Readers of the feedback service's JSON answers. They never throw: an answer that is not one JSON
// object, a missing key or a value of another type gives an empty optional.

// The string `field_key` of every element of the array `array_key`, in order. One element that is
// not an object or lacks a string `field_key` fails the whole call.
std::optional<std::vector<std::string>> read_json_array_field(const std::string& text,
                                                              const std::string& array_key,
                                                              const std::string& field_key);

// An integer (its low 32 bits), a floating-point number truncated toward zero, or a boolean as 1/0.
std::optional<int> read_json_int(const std::string& text, const std::string& key);

std::optional<std::string> read_json_string(const std::string& text, const std::string& key);

}  // namespace issue_reporter
