#include "submission/attachment_upload.h"
#include "submission/http_client.h"
#include "submission/service_answers.h"
#include "submission/upload_bodies.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace issue_reporter {
namespace {

namespace fs = std::filesystem;

// A fresh upload address of the service, from a create request for one file.
std::string upload_address(const feedback_service& service, const std::string& name) {
    http_client client;
    client.set_url(service.base_url() + "/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks");
    client.set_method("POST");
    client.set_body(R"({"description":"d","engine_id":0,"files":[{"filepath":")" + name +
                    R"("}],"platform_id":0,"title":"t","type":"bug"})");
    client.set_content_type("application/json");
    client.set_bearer_token(service.token);
    client.perform();
    const auto addresses = read_json_array_field(client.response(), "files", "upload_url");
    return addresses && addresses->size() == 1 ? addresses->front() : std::string();
}

// A recording cut short while it is being uploaded can no longer give the size the upload announced:
// the transfer is given up at once, with the bytes the service got being the file's own, never
// padding, and the upload is reported as failed.
TEST(file_body_upload, a_file_that_shrinks_during_its_upload_fails_it_at_once) {
    feedback_service service;
    test_support::temp_folder captures;
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(1 + i % 251);
    }
    const fs::path file = captures.write("clip-20250107T231500Z.webm", bytes);
    const std::string address = upload_address(service, file.filename().string());
    ASSERT_FALSE(address.empty());

    const upload_body body = open_upload_body(file, nullptr);
    ASSERT_NE(body.stream, nullptr);
    EXPECT_EQ(body.stream->expected_size, bytes.size());

    bool cut = false;
    const http_client::progress_callback cut_the_file = [&](std::uint64_t sent, std::uint64_t) {
        if (!cut && sent >= 256 * 1024) {
            fs::resize_file(file, 300 * 1024);
            cut = true;
        }
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto failure = upload_attachment(address, "video/webm", body.stream, cut_the_file);
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(cut);
    EXPECT_EQ(failure, "the transfer failed");
    EXPECT_EQ(errors, "curl_easy_perform() failed: Operation was aborted by an application callback\n");

    ASSERT_TRUE(service.wait_for_requests(2));
    const auto upload = service.requests().at(1);
    ASSERT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.header("Content-Length"), std::to_string(bytes.size()));
    const std::string received = service.uploaded_bytes(upload);
    EXPECT_LE(received.size(), 300U * 1024U);
    EXPECT_EQ(received, bytes.substr(0, received.size()));
}

}  // namespace
}  // namespace issue_reporter
