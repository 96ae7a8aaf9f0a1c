#pragma once

#include <string>
#include <vector>

namespace issue_reporter {

// The hint for a create body that could not be written because a text is not UTF-8: it names the
// first file whose name is the cause (its stray bytes shown as "?"), else the title or description,
// else the playtest or user id.
std::string encoding_failed_hint(const std::string& title, const std::string& description,
                                 const std::vector<std::string>& file_names);

}  // namespace issue_reporter
