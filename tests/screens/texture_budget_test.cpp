#include "screens/texture_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using issue_reporter::texture_budget;
using textures = std::vector<std::uint32_t>;

// Pictures of w x 1 pixels hold 4 w bytes: a budget of 100 bytes holds five of 5 x 1.
constexpr std::uint64_t budget_bytes = 100;

TEST(texture_budget, past_the_budget_the_least_recently_shown_go_first_until_the_rest_fits) {
    texture_budget budget(budget_bytes);
    for (std::uint32_t texture = 1; texture <= 5; ++texture) {
        budget.shown(texture, 5, 1);
    }
    EXPECT_EQ(budget.kept_bytes(), 100U);
    EXPECT_EQ(budget.over_budget(5), textures{}) << "exactly the budget is within it";

    budget.shown(2, 5, 1);   // shown again: now the most recent, counted once
    budget.shown(6, 10, 1);  // 40 bytes: 140 in all
    EXPECT_EQ(budget.over_budget(6), (textures{1, 3})) << "the two least recent, not 2";
    EXPECT_EQ(budget.kept_bytes(), 100U);
    EXPECT_EQ(budget.over_budget(6), textures{}) << "released ones are no longer counted";

    budget.forget(4);  // released elsewhere
    budget.shown(0, 1000, 1000);  // no texture
    EXPECT_EQ(budget.kept_bytes(), 80U);
    budget.shown(7, 5, 1);
    EXPECT_EQ(budget.over_budget(7), textures{});
}

TEST(texture_budget, the_picture_on_show_stays_whatever_its_age_or_size) {
    struct row {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> shown;  // texture and width, oldest first
        std::uint32_t on_show;
        textures released;
        std::uint64_t kept;
    };
    const row rows[] = {
        {"the oldest on show: the next oldest go", {{1, 10}, {2, 10}, {3, 10}}, 1, {2}, 80},
        {"larger than the budget on its own: every other goes", {{1, 5}, {2, 5}, {3, 40}}, 3, {1, 2}, 160},
        {"larger than the budget and not on show: it goes too", {{1, 5}, {2, 40}, {3, 5}}, 3, {1, 2}, 20},
        {"nothing on show", {{1, 20}, {2, 20}}, 0, {1}, 80},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        texture_budget budget(budget_bytes);
        for (const auto& [texture, width] : r.shown) {
            budget.shown(texture, width, 1);
        }
        EXPECT_EQ(budget.over_budget(r.on_show), r.released);
        EXPECT_EQ(budget.kept_bytes(), r.kept);
    }
}

// Released memory goes back to the system in steps of a quarter of the budget (25 bytes here), not at
// every release.
TEST(texture_budget, memory_is_given_back_once_releases_add_up_to_a_quarter_of_the_budget) {
    texture_budget budget(budget_bytes);
    EXPECT_FALSE(budget.memory_to_give_back()) << "nothing released";
    budget.shown(1, 3, 1);
    budget.shown(2, 3, 1);
    budget.shown(3, 20, 1);  // 104 bytes in all
    budget.shown(1, 3, 1);   // shown again: not released
    EXPECT_FALSE(budget.memory_to_give_back());
    ASSERT_EQ(budget.over_budget(3), textures{2});  // 12 bytes
    EXPECT_FALSE(budget.memory_to_give_back());
    budget.forget(1);  // 12 more: 24
    EXPECT_FALSE(budget.memory_to_give_back());
    budget.shown(4, 3, 1);
    budget.forget(4);  // 36
    EXPECT_TRUE(budget.memory_to_give_back());
    EXPECT_FALSE(budget.memory_to_give_back()) << "counted anew";
}

}  // namespace

