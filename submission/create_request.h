#pragma once

#include "foundation/app_options.h"

#include <optional>
#include <string>

namespace issue_reporter {

// What the create request brought back.
struct create_answer {
    std::string text;
    bool transferred = false;  // the transfer itself succeeded, whatever the status
    long status = 0;           // 0 when no answer arrived
    bool timed_out = false;
};

// The create request with its console lines; the answer is printed without the upload addresses'
// signatures.
create_answer create_feedback(const app_options& options, const std::string& body);

// Why the issue was not created, in a tester's words ("the feedback service cannot be reached", "did
// not answer in time", "answered with status N", "refused the token", "'s answer could not be read"),
// and what helps: the console line and the hint say what to check on the command line where that
// may be the cause (the token given with -A, the base URL given with -U, shown without its secrets),
// and the hint adds "Press SEND to try again." where sending again may help.
struct create_refusal {
    std::string line;  // for the error stream
    std::string hint;  // for the form
};

// Nothing when the service created the issue and said where its files go.
std::optional<create_refusal> create_failure(const create_answer& answer, bool has_upload_addresses,
                                             const std::string& base_url);

}  // namespace issue_reporter
