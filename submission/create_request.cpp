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

std::optional<create_refusal> create_failure(const create_answer& answer, bool has_upload_addresses) {
    if (!answer.transferred && answer.status == 0) {
        return create_refusal{answer.timed_out ? "the feedback service did not answer in time"
                                               : "the feedback service cannot be reached"};
    }
    if (answer.status == 401 || answer.status == 403) {
        // Not authenticated, or not allowed: the same token will be refused again.
        return create_refusal{"the feedback service refused the token (status " + std::to_string(answer.status) + ")",
                              true};
    }
    if (answer.status < 200 || answer.status > 299) {
        return create_refusal{"the feedback service answered with status " + std::to_string(answer.status)};
    }
    if (!answer.transferred && answer.timed_out) {
        // The answer began in time but did not end by the deadline.
        return create_refusal{"the feedback service did not answer in time"};
    }
    if (!answer.transferred || !has_upload_addresses) {
        return create_refusal{"the feedback service's answer could not be read"};
    }
    return std::nullopt;
}

}  // namespace issue_reporter
