/*
 * Checks the three readers that pull one top-level field out of a service answer. Each table row
 * pairs a raw answer with what the reader should give, and nothing means the answer is refused.
 * Together the tables show the reader's rules: the answer must be a single well-formed JSON object
 * with no trailing text or comments, key names must match exactly, and a value of the wrong kind
 * counts as absent.
 */
#include "submission/service_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {
namespace {

// Fractions are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. True and false give 1 and 0.
// Integers wrap, so 4294967297 (2^32 + 1) gives 1 and 2^64 - 1 gives -1. A float far outside int
// range such as 1e300 is refused instead of wrapping.
TEST(read_json_int, reads_numbers_and_booleans_and_rejects_everything_else) {
    struct row {
        std::string answer;
        std::optional<int> expected;
    };
    const std::vector<row> table = {
        {R"({"platform_id":7})", 7},
        {R"({"platform_id":-7})", -7},
        {R"({"platform_id":7.9})", 7},
        {R"({"platform_id":-7.9})", -7},
        {R"({"platform_id":true})", 1},
        {R"({"platform_id":false})", 0},
        // Integers keep their low 32 bits.
        {R"({"platform_id":4294967297})", 1},
        {R"({"platform_id":18446744073709551615})", -1},
        {R"({"platform_id":"7"})", std::nullopt},
        {R"({"platform_id":null})", std::nullopt},
        {R"({"platform_id":{}})", std::nullopt},
        {R"({"platform_id":[7]})", std::nullopt},
        {R"({"other":7})", std::nullopt},
        {R"({"platform_id":1e300})", std::nullopt},
        {"null", std::nullopt},
        {"[7]", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {R"({"platform_id":7} {"platform_id":8})", std::nullopt},
        {R"({"platform_id":7 /* comment */})", std::nullopt},
        {R"({"platform_id":7)", std::nullopt},
    };
    for (const row& r : table) {
        EXPECT_EQ(read_json_int(r.answer, "platform_id"), r.expected) << r.answer;
    }
}

TEST(read_json_string, reads_only_strings) {
    struct row {
        std::string answer;
        std::optional<std::string> expected;
    };
    const std::vector<row> table = {
        {R"({"id":"abc"})", "abc"},
        {R"({"id":""})", ""},
        {R"({"id":"caf\u00e9 \"q\""})", "caf\xc3\xa9 \"q\""},
        {R"({"id":12})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":["abc"]})", std::nullopt},
        {R"({"ID":"abc"})", std::nullopt},
        {"null", std::nullopt},
        {R"(["abc"])", std::nullopt},
        {"<html>502 Bad Gateway</html>", std::nullopt},
    };
    for (const row& r : table) {
        EXPECT_EQ(read_json_string(r.answer, "id"), r.expected) << r.answer;
    }
}

// The field must be an array of objects, and every object must hold the inner field as a string.
// An empty array gives an empty list, which differs from nothing.
TEST(read_json_array_field, takes_the_field_of_every_element_or_nothing) {
    using list = std::vector<std::string>;
    struct row {
        std::string answer;
        std::optional<list> expected;
    };
    const std::vector<row> table = {
        {R"({"files":[{"upload_url":"u0","filepath":"a"},{"upload_url":"u1"}]})", list{"u0", "u1"}},
        {R"({"files":[]})", list{}},
        // One bad element fails the whole list, never a shorter one.
        {R"({"files":[{"upload_url":"u0"},{"filepath":"b"}]})", std::nullopt},
        {R"({"files":[{"upload_url":"u0"},{"upload_url":3}]})", std::nullopt},
        {R"({"files":[{"upload_url":"u0"},"u1"]})", std::nullopt},
        {R"({"files":[{"upload_url":"u0"},null]})", std::nullopt},
        {R"({"files":{"upload_url":"u0"}})", std::nullopt},
        {R"({"files":null})", std::nullopt},
        {R"({"id":"x"})", std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const row& r : table) {
        EXPECT_EQ(read_json_array_field(r.answer, "files", "upload_url"), r.expected) << r.answer;
    }
}

// Each opening bracket nests one level deeper, 100000 levels in all. Each reader must simply
// answer nothing for this input.
TEST(service_answer_readers, survive_deeply_nested_answers) {
    const std::string deep = R"({"files":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(read_json_array_field(deep, "files", "upload_url"), std::nullopt);
    EXPECT_EQ(read_json_string(deep, "files"), std::nullopt);
    EXPECT_EQ(read_json_int(deep, "files"), std::nullopt);
}

}  // namespace
}  // namespace issue_reporter
