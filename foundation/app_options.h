#pragma once

#include <string>

namespace issue_reporter {

// The settings record, filled once from the command line and read-only afterwards. The send worker
// runs on a copy of its own and writes game_id into that copy from the service's answer.
struct app_options {
    std::string base_url;
    std::string namespace_name;
    std::string api_key;
    std::string version_id;
    std::string game_id;
    std::string build_id;
    std::string session_id;
    std::string playtest_id;
    std::string issue_dir;
    std::string iam_user_id;
};

}  // namespace issue_reporter
