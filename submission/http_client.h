#pragma once

#include "foundation/upload_stream.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace issue_reporter {

// Bounds on every transfer, so that a dead, stalled or hostile peer can neither keep the send worker
// waiting for ever nor fill the memory. Process-wide; tests shorten them.
struct transfer_limits {
    // A connection must be made within this.
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    // A request without an upload stream (the build lookup, the create request) must be over within
    // this, however steadily its answer trickles in.
    std::chrono::milliseconds request_deadline{std::chrono::minutes(2)};
    // An upload is given up once it moved less than `upload_slowest_rate` bytes a second for
    // `upload_stall`: a large recording may take long, but it must keep moving.
    long upload_slowest_rate = 1024;
    std::chrono::seconds upload_stall{60};
    // The answers of this service are small; a longer one is a failed transfer and is not kept.
    std::size_t answer_bytes = std::size_t{4} << 20;
};
inline transfer_limits http_transfer_limits;

// One HTTP request over libcurl's easy interface. Set the address, the method, the header lines and
// either a body ("POST") or an upload stream ("PUT"), call perform once, then read the answer.
// Made, used and destroyed on one thread; it serves a single request.
class http_client {
public:
    using progress_callback = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    http_client();
    ~http_client();
    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;
    http_client(http_client&&) = delete;
    http_client& operator=(http_client&&) = delete;

    void set_url(const std::string& address);
    // "POST" sends the body, "PUT" the upload stream; any other text, in any letter case, is a GET.
    void set_method(const std::string& verb);
    void set_body(const std::string& text);
    void set_upload_stream(std::shared_ptr<stream_utils::default_underlying_stream> stream);
    // Called after each read of the upload body with the bytes handed over so far and the total.
    void set_progress_callback(progress_callback callback);

    // Header lines go out in the order they were added; a name added twice goes out twice.
    void set_accept(const std::string& value);
    void set_bearer_token(const std::string& token);
    void set_content_length(std::uint64_t length);
    void set_content_type(const std::string& value);
    void add_header(const std::string& name, const std::string& value);
    void add_header_line(const std::string& line);

    // Runs the transfer over http or https only; true when the library reports success, whatever the
    // answer's status. Redirects are not followed.
    bool perform();
    std::string response();
    // The answer's HTTP status, or 0 when none arrived.
    long status_code();
    // The transfer ended because it took too long or stalled.
    bool timed_out() const { return result == CURLE_OPERATION_TIMEDOUT; }

    static std::size_t read_callback(char* buffer, std::size_t size, std::size_t count, void* client);
    // Appends to the client's answer; refuses the bytes, which ends the transfer, once the answer
    // would grow past the limit.
    static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* client);

private:
    std::shared_ptr<stream_utils::default_underlying_stream> upload_stream;
    std::uint64_t bytes_read = 0;
    progress_callback on_progress;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string body;
    std::string method;
    std::string response_text;
    std::size_t answer_limit = 0;
    bool answer_too_long = false;
    CURLcode result = CURLE_OK;
};

}  // namespace issue_reporter
