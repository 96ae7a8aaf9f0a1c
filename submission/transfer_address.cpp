#include "submission/transfer_address.h"

#include <curl/curl.h>

#include <memory>

namespace issue_reporter {

namespace {

struct url_deleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A transfer converts a host beyond ASCII to its ASCII name and fails when it cannot; so does the
// library here, though its words for that failure ("A memory function failed") would mislead.
std::optional<unusable_address> unusable_host(CURLU* url) {
    char* part = nullptr;
    const CURLUcode read = curl_url_get(url, CURLUPART_HOST, &part, 0);
    if (read != CURLUE_OK) {
        return unusable_address{unusable_address::cause::unreadable, curl_url_strerror(read)};
    }
    const std::string host = part;
    curl_free(part);
    part = nullptr;
    const CURLUcode converted = curl_url_get(url, CURLUPART_HOST, &part, CURLU_PUNYCODE);
    curl_free(part);
    if (converted != CURLUE_OK) {
        return unusable_address{unusable_address::cause::host_not_ascii, host};
    }
    return std::nullopt;
}

}  // namespace

std::optional<unusable_address> unusable_for_transfers(const std::string& address) {
    const std::unique_ptr<CURLU, url_deleter> url(curl_url());
    if (!url) {
        return unusable_address{unusable_address::cause::unreadable, curl_url_strerror(CURLUE_OUT_OF_MEMORY)};
    }
    // The flags with which a transfer reads its address.
    const CURLUcode read = curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                                        CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (read != CURLUE_OK) {
        return unusable_address{unusable_address::cause::unreadable, curl_url_strerror(read)};
    }
    char* part = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) {
        return unusable_address{unusable_address::cause::unreadable, curl_url_strerror(CURLUE_NO_SCHEME)};
    }
    const std::string scheme = part;
    curl_free(part);
    if (scheme == "http" || scheme == "https") {
        return unusable_host(url.get());
    }
    // Read again without guessing: a scheme of its own reads then.
    const std::unique_ptr<CURLU, url_deleter> as_written(curl_url());
    const bool names_scheme =
        as_written && curl_url_set(as_written.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    return unusable_address{
        names_scheme ? unusable_address::cause::scheme : unusable_address::cause::scheme_taken_without_one, scheme};
}

}  // namespace issue_reporter
