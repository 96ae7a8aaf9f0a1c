/*
 * Keeps the least-recently-shown accounting for texture_budget. by_recency_ holds the order with
 * the newest at the front. places_ maps each texture to its list node so moves and removals need
 * no search. kept_ sums the counted bytes, and released_ sums the bytes dropped since memory was
 * last handed back.
 */
#include "screens/texture_budget.h"

#include <algorithm>

namespace issue_reporter {

void texture_budget::shown(std::uint32_t texture, int width, int height) {
    if (texture == 0) {
        return;
    }
    const auto known = places_.find(texture);
    if (known != places_.end()) {
        // splice moves the node without invalidating the iterator stored in places_; the size
        // recorded when the texture was first shown is kept.
        by_recency_.splice(by_recency_.begin(), by_recency_, known->second);
        return;
    }
    // Negative sizes count as 0; for example, 1920 x 1080 x 4 = 8,294,400 bytes.
    const std::uint64_t bytes =
        std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * std::uint64_t{4};
    by_recency_.push_front({texture, bytes});
    places_[texture] = by_recency_.begin();
    kept_ += bytes;
}

void texture_budget::forget(std::uint32_t texture) {
    const auto place = places_.find(texture);
    if (place == places_.end()) {
        return;
    }
    kept_ -= place->second->bytes;
    released_ += place->second->bytes;
    by_recency_.erase(place->second);
    places_.erase(place);
}

std::vector<std::uint32_t> texture_budget::over_budget(std::uint32_t on_show) {
    std::vector<std::uint32_t> released;
    auto candidate = by_recency_.end();
    // Walks from the oldest end: with budget 100, kept 120 and, from newest to oldest, A 50, B 40
    // and C 30 where C is on show, C is skipped, B is released, kept drops to 80 and the loop
    // stops.
    while (kept_ > budget_ && candidate != by_recency_.begin()) {
        --candidate;
        if (candidate->texture == on_show) {
            continue;
        }
        released.push_back(candidate->texture);
        kept_ -= candidate->bytes;
        released_ += candidate->bytes;
        places_.erase(candidate->texture);
        // erase returns the node after the removed one, so the next decrement reaches the next
        // newer texture.
        candidate = by_recency_.erase(candidate);
    }
    return released;
}

bool texture_budget::memory_to_give_back() {
    // The zero test matters when give_back_step_ is 0 (a budget under 4 bytes); any release then
    // triggers a give-back.
    if (released_ == 0 || released_ < give_back_step_) {
        return false;
    }
    released_ = 0;
    return true;
}

}  // namespace issue_reporter
