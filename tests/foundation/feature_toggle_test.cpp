/*
 * Exercises the environment-driven feature switches. is_feature_enabled and read_env_var read one
 * variable on every call. A toggle from make_feature_toggle answers for the name it was made with.
 * cached_config asks its wrapped source once per name and replays that answer. The fixture's tests
 * share one variable name and clear it afterwards, so no value carries into the next test.
 */
#include "foundation/feature_toggle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace quenvarix::feature;

// Every test here sets only this name, so clearing it alone restores the environment.
constexpr const char* flag = "LUMIVANE_TEST_FEATURE_FLAG";

class feature_flag : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(flag); }
};

TEST_F(feature_flag, values_that_turn_the_flag_on_or_off) {
    // std::nullopt stands for an unset variable. Only an empty value, the exact text "0", or 128
    // or more characters are expected to read as off, so "00", " 0" and "false" count as on.
    const std::map<std::string, std::optional<std::string>> cases = {
        {"unset", std::nullopt},
        {"empty", ""},
        {"zero", "0"},
        {"one", "1"},
        {"two zeros", "00"},
        {"true", "true"},
        {"false", "false"},
        {"no", "no"},
        {"zero and a blank", "0 "},
        {"blank and a zero", " 0"},
        {"127 characters", std::string(127, 'x')},
        {"128 characters", std::string(128, 'x')},
        {"200 characters", std::string(200, 'x')},
    };
    const std::map<std::string, bool> expected = {
        {"unset", false}, {"empty", false}, {"zero", false}, {"one", true}, {"two zeros", true},
        {"true", true}, {"false", true}, {"no", true}, {"zero and a blank", true},
        {"blank and a zero", true}, {"127 characters", true}, {"128 characters", false},
        {"200 characters", false},
    };
    // Each case sets or clears the variable itself, so the map's alphabetical order does not
    // matter.
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        if (value) {
            setenv(flag, value->c_str(), 1);
        } else {
            unsetenv(flag);
        }
        EXPECT_EQ(is_feature_enabled(flag), expected.at(name));
    }
}

TEST_F(feature_flag, read_env_var_gives_name_and_value_up_to_127_characters) {
    setenv(flag, std::string(127, 'v').c_str(), 1);
    const auto variable = read_env_var(flag);
    ASSERT_TRUE(variable.has_value());
    EXPECT_EQ(variable->first, flag);
    EXPECT_EQ(variable->second, std::string(127, 'v'));
    // One character more, 128, makes read_env_var give no value at all rather than a cut one.
    setenv(flag, std::string(128, 'v').c_str(), 1);
    EXPECT_FALSE(read_env_var(flag).has_value());
}

// Two calls with different values in between show is_feature_enabled keeps nothing between calls.
TEST_F(feature_flag, every_query_reads_the_environment_afresh) {
    setenv(flag, "1", 1);
    EXPECT_TRUE(is_feature_enabled(flag));
    setenv(flag, "0", 1);
    EXPECT_FALSE(is_feature_enabled(flag));
}

TEST_F(feature_flag, a_toggle_answers_for_its_own_name) {
    setenv(flag, "yes", 1);
    EXPECT_TRUE(make_feature_toggle(flag)->is_enabled());
    EXPECT_FALSE(make_feature_toggle("LUMIVANE_TEST_FEATURE_FLAG_UNSET")->is_enabled());
}

// Records how often each name is asked and answers true only for "on", so the counts show whether
// cached_config went back to its source.
struct counting_source : feature_config {
    std::map<std::string, int> asked;
    bool get(const std::string& name) override {
        ++asked[name];
        return name == "on";
    }
};

TEST(cached_config, asks_its_source_once_per_name_and_keeps_the_answer) {
    auto source = std::make_shared<counting_source>();
    cached_config cache(source);
    EXPECT_TRUE(cache.get("on"));
    EXPECT_TRUE(cache.get("on"));
    EXPECT_FALSE(cache.get("off"));
    EXPECT_FALSE(cache.get("off"));
    EXPECT_EQ(source->asked["on"], 1);
    EXPECT_EQ(source->asked["off"], 1);
}

// A plain test outside the fixture, so the variable is cleared by hand at the end; the second get
// still says true after the variable became "0".
TEST(cached_config, an_answer_stays_fixed_while_the_chain_lives) {
    setenv(flag, "1", 1);
    auto config = make_feature_config();
    EXPECT_TRUE(config->get(flag));
    setenv(flag, "0", 1);
    EXPECT_TRUE(config->get(flag));
    unsetenv(flag);
}

}  // namespace
