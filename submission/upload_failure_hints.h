#pragma once

#include <cstddef>
#include <string>

namespace issue_reporter {

// The issue-created page's hint after a send in which `failed` of `total` files were not uploaded
// (0 < failed <= total). The tester sees no console: the hint says how many and, when they are all
// still there (one may have been deleted during the send), that they stay in the capture folder, so
// that they can be sent again.
std::string failed_uploads_hint(std::size_t failed, std::size_t total, bool failed_ones_stay);

// The same when, besides, the sent files could not be moved to the sent folder (0 < failed < total:
// some went out): every file then stays where it was.
std::string failed_uploads_and_moves_hint(std::size_t failed, std::size_t total);

}  // namespace issue_reporter
