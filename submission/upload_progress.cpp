/*
 * Maps a stage's share of sent bytes onto the upper half of the send bar.
 */
#include "submission/upload_progress.h"

namespace issue_reporter {

float progress_during_upload(float stage_start, float stage_end, std::uint64_t sent, std::uint64_t total) {
    const float fraction = total == 0 ? 1.0F : static_cast<float>(sent) / static_cast<float>(total);
    const float p = stage_start + fraction * (stage_end - stage_start);
    // With stage [0.2, 0.6) and 50 of 100 bytes sent, p is 0.4, which is shown as 0.7.
    return static_cast<float>(0.5 + 0.5 * static_cast<double>(p));
}

float progress_after_upload(float stage_end) { return static_cast<float>(0.5 + 0.5 * static_cast<double>(stage_end)); }

}  // namespace issue_reporter
