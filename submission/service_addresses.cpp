#include "submission/service_addresses.h"

namespace issue_reporter {

std::string build_lookup_address(const std::string& base_url, const std::string& namespace_name,
                                 const std::string& build_id) {
    return base_url + "/profiling/public/namespaces/" + namespace_name + "/builds/" + build_id;
}

std::string create_issue_address(const app_options& options) {
    return options.base_url + "/feedback/public/namespaces/" + options.namespace_name + "/versions/" +
           options.version_id + "/builds/" + options.build_id + "/sessions/" + options.session_id +
           "/feedbacks";
}

std::string issue_web_address(const app_options& options, const std::string& issue_id) {
    // The admin site says "version" where the create address says "versions".
    return options.base_url + "/admin/games/" + options.game_id + "/version/" + options.version_id +
           "/builds/" + options.build_id + "/sessions/" + options.session_id + "/issues/" + issue_id;
}

}  // namespace issue_reporter
