#pragma once

#include <cstdint>

namespace issue_reporter {

// The send progress while an upload runs: the create request fills the first half of the bar, the
// uploads the second, each upload its stage [start, end) of it. An empty body counts as complete.
float progress_during_upload(float stage_start, float stage_end, std::uint64_t sent, std::uint64_t total);

// The send progress once the uploads up to `stage_end` are done.
float progress_after_upload(float stage_end);

}  // namespace issue_reporter
