#pragma once

#include "foundation/upload_stream.h"
#include "submission/http_client.h"

#include <memory>
#include <optional>
#include <string>

namespace issue_reporter {

// One attachment upload of the send flow: PUT of the stream to its pre-signed address, with its
// console lines. Gives the reason it failed (the transfer, or an answer status outside 200-299), or
// nothing when the service accepted the body.
std::optional<std::string> upload_attachment(const std::string& address, const std::string& content_type,
                                             const std::shared_ptr<stream_utils::default_underlying_stream>& stream,
                                             const http_client::progress_callback& on_progress);

}  // namespace issue_reporter
