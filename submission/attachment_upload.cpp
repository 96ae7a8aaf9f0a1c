/*
 * Performs one PUT of an attachment stream through http_client and turns the outcome into a
 * failure reason or nothing.
 */
#include "submission/attachment_upload.h"

#include "submission/console_redaction.h"

#include <cstdio>

namespace issue_reporter {

std::optional<std::string> upload_attachment(const std::string& address, const std::string& content_type,
                                             const std::shared_ptr<stream_utils::default_underlying_stream>& stream,
                                             const http_client::progress_callback& on_progress) {
    // The address's query part is its signature, and user information a password: both stay off the
    // console.
    std::printf("uploading file: %s...\n\n", address_for_console(address).c_str());
    std::optional<std::string> failure;
    {
        // The client lives in its own block, so it is destroyed before the done line is printed
        // and the result returned.
        http_client client;
        client.set_url(address);
        client.set_method("PUT");
        client.set_content_type(content_type);
        client.set_accept("*/*");
        // The length announced is the stream's expected_size.
        client.set_content_length(stream->expected_size);
        client.set_upload_stream(stream);
        client.set_progress_callback(on_progress);
        if (!client.perform()) {
            failure = "the transfer failed";
        } else if (const long status = client.status_code(); status < 200 || status > 299) {
            failure = "the service answered " + std::to_string(status);
        }
    }
    // Printed whether or not the upload failed, so every uploading line is followed by a done
    // line.
    std::printf("uploading file done\n");
    return failure;
}

}  // namespace issue_reporter
