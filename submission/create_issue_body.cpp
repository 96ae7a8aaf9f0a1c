/*
 * Builds the create request's JSON body from the form's texts, the platform id, the attached file
 * names and the optional playtest and user ids, written out compact.
 */
#include "submission/create_issue_body.h"

#include <nlohmann/json.hpp>

namespace issue_reporter {

std::string make_create_issue_body(const app_options& options, const std::string& type_text,
                                   const std::string& title, const std::string& description,
                                   int platform_id, std::vector<std::string> file_names) {
    // nlohmann::json keeps object keys sorted, so the order of setting does not show in the text.
    nlohmann::json body;
    body["description"] = description;
    body["engine_id"] = 0;
    // Set before the loop so that a report without files still sends an empty array rather than no
    // "files" key.
    body["files"] = nlohmann::json::array();
    if (!options.playtest_id.empty()) {
        body["playtest_id"] = options.playtest_id;
    }
    for (std::string& name : file_names) {
        body["files"].push_back({{"filepath", std::move(name)}});
    }
    body["platform_id"] = platform_id;
    body["title"] = title;
    body["type"] = type_text;
    if (!options.iam_user_id.empty()) {
        body["iam_user_id"] = options.iam_user_id;
    }
    // The strict handler throws on text that is not UTF-8 instead of replacing it; -1 means no
    // indentation or line breaks.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace issue_reporter
