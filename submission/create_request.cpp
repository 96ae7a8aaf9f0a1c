#include "submission/create_request.h"

#include "submission/console_redaction.h"
#include "submission/http_client.h"
#include "submission/service_addresses.h"

#include <cstdio>

namespace issue_reporter {

create_answer create_feedback(const app_options& options, const std::string& body) {
    http_client client;
    client.set_url(create_issue_address(options));
    client.set_method("POST");
    client.set_body(body);
    client.set_accept("application/json");
    client.set_content_type("application/json");
    client.set_bearer_token(options.api_key);
    create_answer answer;
    answer.transferred = client.perform();
    answer.status = client.status_code();
    answer.timed_out = client.timed_out();

    std::printf("Step 1 request complete:");
    answer.text = client.response();
    std::printf("Response: %s\n\n", answer_for_console(answer.text).c_str());
    std::fflush(stdout);
    return answer;
}

namespace {

// Why, what the tester may check, and whether sending again may help.
struct refusal_cause {
    std::string reason;
    std::string check;
    bool again_may_help = true;
};

std::optional<refusal_cause> refusal_cause_of(const create_answer& answer, bool has_upload_addresses,
                                              const std::string& base_url) {
    const std::string check_base_url = "Check the base URL \"" + address_for_console(base_url) + "\" given with -U.";
    if (!answer.transferred && answer.status == 0) {
        if (answer.timed_out) {
            return refusal_cause{"the feedback service did not answer in time", {}};
        }
        // A wrong address, or a service that is down for now.
        return refusal_cause{"the feedback service cannot be reached", check_base_url};
    }
    if (answer.status == 401 || answer.status == 403) {
        // Not authenticated, or not allowed: the same token will be refused again.
        return refusal_cause{"the feedback service refused the token (status " + std::to_string(answer.status) + ")",
                             "Check the token given with -A.", false};
    }
    if (answer.status == 404) {
        // Nothing there to create issues: the same address will not have one next time either.
        return refusal_cause{"the feedback service answered with status 404", check_base_url, false};
    }
    if (answer.status < 200 || answer.status > 299) {
        return refusal_cause{"the feedback service answered with status " + std::to_string(answer.status), {}};
    }
    if (!answer.transferred && answer.timed_out) {
        // The answer began in time but did not end by the deadline.
        return refusal_cause{"the feedback service did not answer in time", {}};
    }
    if (!answer.transferred || !has_upload_addresses) {
        return refusal_cause{"the feedback service's answer could not be read", {}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<create_refusal> create_failure(const create_answer& answer, bool has_upload_addresses,
                                             const std::string& base_url) {
    const std::optional<refusal_cause> cause = refusal_cause_of(answer, has_upload_addresses, base_url);
    if (!cause) {
        return std::nullopt;
    }
    std::string line = "The issue was not created: " + cause->reason + ".";
    if (!cause->check.empty()) {
        line += " " + cause->check;
    }
    // The button is on the form only, not on the console.
    return create_refusal{line, cause->again_may_help ? line + " Press SEND to try again." : line};
}

}  // namespace issue_reporter
