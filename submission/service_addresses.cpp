#include "submission/service_addresses.h"

#include <string_view>

namespace issue_reporter {

namespace {

// RFC 3986's pchar without "%": unreserved, sub-delims, ":" and "@". An id keeps these as given,
// since a server may tell "+" from "%2B"; "%" is encoded so that no value reads as an escape.
bool kept_in_segment(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view kept = "-._~!$&'()*+,;=:@";
    return kept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string path_segment(const std::string& value) {
    constexpr const char* hex_digits = "0123456789ABCDEF";
    const bool only_dots = value == "." || value == "..";
    std::string segment;
    segment.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (kept_in_segment(byte) && !only_dots) {
            segment += c;
        } else {
            segment += '%';
            segment += hex_digits[byte >> 4];
            segment += hex_digits[byte & 0x0F];
        }
    }
    return segment;
}

std::string build_lookup_address(const std::string& base_url, const std::string& namespace_name,
                                 const std::string& build_id) {
    return base_url + "/profiling/public/namespaces/" + path_segment(namespace_name) + "/builds/" +
           path_segment(build_id);
}

std::string create_issue_address(const app_options& options) {
    return options.base_url + "/feedback/public/namespaces/" + path_segment(options.namespace_name) + "/versions/" +
           path_segment(options.version_id) + "/builds/" + path_segment(options.build_id) + "/sessions/" +
           path_segment(options.session_id) + "/feedbacks";
}

std::string issue_web_address(const app_options& options, const std::string& issue_id) {
    // The admin site says "version" where the create address says "versions".
    return options.base_url + "/admin/games/" + path_segment(options.game_id) + "/version/" +
           path_segment(options.version_id) + "/builds/" + path_segment(options.build_id) + "/sessions/" +
           path_segment(options.session_id) + "/issues/" + path_segment(issue_id);
}

}  // namespace issue_reporter
