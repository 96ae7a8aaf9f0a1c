#include "submission/http_client.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace issue_reporter {

http_client::http_client() {
    // The library counts its initialisations; the destructor undoes this one.
    curl_global_init(CURL_GLOBAL_ALL);
    curl = curl_easy_init();
}

http_client::~http_client() {
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_global_cleanup();
}

void http_client::set_url(const std::string& address) { url = address; }
void http_client::set_method(const std::string& verb) { method = verb; }
void http_client::set_body(const std::string& text) { body = text; }

void http_client::set_upload_stream(std::shared_ptr<stream_utils::default_underlying_stream> stream) {
    upload_stream = std::move(stream);
}

void http_client::set_progress_callback(progress_callback callback) { on_progress = std::move(callback); }

void http_client::set_accept(const std::string& value) { add_header_line("accept: " + value); }

void http_client::set_bearer_token(const std::string& token) {
    add_header_line("Authorization: Bearer " + token);
}

void http_client::set_content_length(std::uint64_t length) {
    add_header_line("Content-Length: " + std::to_string(length));
}

void http_client::set_content_type(const std::string& value) { add_header_line("Content-Type: " + value); }

void http_client::add_header(const std::string& name, const std::string& value) {
    add_header_line(name + ": " + value);
}

void http_client::add_header_line(const std::string& line) {
    // On failure the library keeps the old list; the line is then simply missing.
    if (curl_slist* grown = curl_slist_append(headers, line.c_str())) {
        headers = grown;
    }
}

bool http_client::perform() {
    if (curl) {
        const transfer_limits limits = http_transfer_limits;
        answer_limit = limits.answer_bytes;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Addresses come from the service's answers too: only web transfers, never a local file or
        // another protocol the library happens to know, and no redirect to one either.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &http_client::write_callback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // An answer announced as too long is refused before its body; one that is not announced is
        // cut off by the write callback.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.answer_bytes));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, -1L);
        } else if (method == "PUT") {
            // Without a stream the body is empty and announced as such.
            const curl_off_t size = upload_stream ? static_cast<curl_off_t>(upload_stream->expected_size) : 0;
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, &http_client::read_callback);
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
        }
        // An upload is bounded by its pace, any other request by a deadline.
        if (method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.upload_slowest_rate);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.upload_stall.count()));
        } else {
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.request_deadline.count()));
        }
    }
    result = curl_easy_perform(curl);
    if (result == CURLE_WRITE_ERROR && answer_too_long) {
        result = CURLE_FILESIZE_EXCEEDED;
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        // Part of an answer is no answer.
        response_text.clear();
        response_text.shrink_to_fit();
    }
    if (result != CURLE_OK) {
        std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(result));
        return false;
    }
    return true;
}

std::string http_client::response() { return response_text; }

long http_client::status_code() {
    long status = 0;
    if (curl) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    return status;
}

std::size_t http_client::read_callback(char* buffer, std::size_t size, std::size_t count, void* client) {
    auto* self = static_cast<http_client*>(client);
    const std::size_t wanted = size * count;
    if (!self->upload_stream || wanted == 0) {
        return 0;
    }
    self->upload_stream->read(buffer, static_cast<std::streamsize>(wanted));
    if (self->upload_stream->bad()) {
        // The body cannot be read to its announced end (a file that shrank or failed to read): the
        // transfer is given up rather than the peer left waiting for bytes that never come.
        return CURL_READFUNC_ABORT;
    }
    const auto read = static_cast<std::size_t>(self->upload_stream->gcount());
    self->bytes_read += read;
    std::printf("Reading data. Read request:%lld. Read: %lld\n", static_cast<long long>(wanted),
                static_cast<long long>(read));
    if (self->on_progress) {
        self->on_progress(self->bytes_read, self->upload_stream->expected_size);
    }
    return read;
}

std::size_t http_client::write_callback(char* data, std::size_t size, std::size_t count, void* client) {
    auto* self = static_cast<http_client*>(client);
    const std::size_t length = size * count;
    if (length > self->answer_limit - std::min(self->answer_limit, self->response_text.size())) {
        self->answer_too_long = true;
        return 0;
    }
    self->response_text.append(data, length);
    return length;
}

}  // namespace issue_reporter
