// The stand-in feedback service of tools/, which the other tests use as their peer.
#include "submission/http_client.h"
#include "submission/service_answers.h"

#include "tests/submission/feedback_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace issue_reporter {
namespace {

// The create request's path; its ns, v1, b1 and s1 segments reappear in the issue page's address.
const std::string create_path = "/feedback/public/namespaces/ns/versions/v1/builds/b1/sessions/s1/feedbacks";

struct answer {
    // Whether perform completed the exchange; this is separate from status, so a refused request
    // can still count as transferred.
    bool transferred = false;
    long status = 0;
    std::string text;
};

// A JSON body sent with a bearer token, as the create request needs.
answer post(const std::string& address, const std::string& token, const std::string& body) {
    http_client client;
    client.set_url(address);
    client.set_method("POST");
    client.set_body(body);
    client.set_content_type("application/json");
    client.set_bearer_token(token);
    answer result;
    result.transferred = client.perform();
    result.status = client.status_code();
    result.text = client.response();
    return result;
}

answer put(const std::string& address, const std::string& bytes) {
    // The body goes through an upload stream with a declared length instead of set_body, as a file
    // upload does.
    auto stream = std::make_shared<stream_utils::default_underlying_stream>(bytes.size());
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    http_client client;
    client.set_url(address);
    client.set_method("PUT");
    client.set_content_length(bytes.size());
    client.set_upload_stream(stream);
    answer result;
    testing::internal::CaptureStdout();  // the read callback's lines
    result.transferred = client.perform();
    testing::internal::GetCapturedStdout();
    result.status = client.status_code();
    result.text = client.response();
    return result;
}

// Sent without a token; the pages below are fetched this way.
answer get(const std::string& address) {
    http_client client;
    client.set_url(address);
    client.set_method("GET");
    answer result;
    result.transferred = client.perform();
    result.status = client.status_code();
    result.text = client.response();
    return result;
}

TEST(stand_in_service, creates_an_issue_with_one_signed_upload_address_per_file) {
    // --game-id sets the game_id echoed in the answer and used in the page address.
    feedback_service service({"--game-id", "g7"});
    // The title "<T>" lets the page check its HTML escaping.
    const answer created = post(service.base_url() + create_path, service.token,
                                R"({"description":"d","engine_id":0,"files":[{"filepath":"a.png"},{"filepath":"b.log"}],)"
                                R"("platform_id":7,"title":"<T>","type":"bug"})");
    ASSERT_EQ(created.status, 200);
    EXPECT_EQ(read_json_string(created.text, "game_id"), "g7");
    const auto id = read_json_string(created.text, "id");
    ASSERT_TRUE(id);
    EXPECT_EQ(read_json_array_field(created.text, "files", "filepath"), (std::vector<std::string>{"a.png", "b.log"}));
    const auto addresses = read_json_array_field(created.text, "files", "upload_url");
    ASSERT_TRUE(addresses);
    ASSERT_EQ(addresses->size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each address holds the issue id and the file's index in the create request, followed by
        // an expiry in its query.
        EXPECT_TRUE((*addresses)[i].starts_with(service.base_url() + "/uploads/" + *id + "/" + std::to_string(i) +
                                                "?expires="))
            << (*addresses)[i];
    }

    // A body of 2 MiB goes out only after the service said to go on.
    const std::string bytes(2 * 1024 * 1024, 'p');
    EXPECT_EQ(put((*addresses)[0], bytes).status, 200);
    // An address whose signature was changed is refused before its body is sent.
    const answer forged = put((*addresses)[1] + "0", bytes);
    EXPECT_TRUE(forged.transferred);
    EXPECT_EQ(forged.status, 403);

    const auto requests = service.requests();
    // One create, one accepted upload and one refused upload, in that order.
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[1].header("Expect"), "100-continue");
    EXPECT_TRUE(requests[1].continue_sent);
    EXPECT_EQ(requests[1].stored_as, "uploads/" + *id + "/a.png") << "kept under the name the create request gave";
    EXPECT_EQ(service.uploaded_bytes(requests[1]), bytes);
    // The refusal came before any Continue, so no body bytes were accepted.
    EXPECT_FALSE(requests[2].continue_sent);
    EXPECT_FALSE(requests[2].body_received);
    EXPECT_EQ(requests[2].body_length, 0U);

    // The issue's page lists it, escaped, with what arrived.
    const answer page = get(service.base_url() + "/admin/games/g7/version/v1/builds/b1/sessions/s1/issues/" + *id);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.text.find("<h1>&lt;T&gt;</h1>"), std::string::npos) << page.text;
    // b.log shows as not uploaded because its only upload was refused.
    EXPECT_NE(page.text.find("<li>a.png: uploaded</li><li>b.log: not uploaded</li>"), std::string::npos) << page.text;
    EXPECT_EQ(get(service.base_url() + "/admin/games/g7/version/v1/builds/b1/sessions/s1/issues/nope").status, 404);
}

// Each upload is kept under the name announced for it, as one file in the issue's own folder,
// whatever the name holds.
TEST(stand_in_service, keeps_each_upload_under_its_announced_name_inside_the_issue_s_folder) {
    // Duplicate names get " (n)" from 2 on, path separators become "_", and empty, "." and ".."
    // become "unnamed" with the same numbering. Leading dots and non-ASCII bytes are kept as
    // given.
    const std::vector<std::pair<std::string, std::string>> announced_and_kept = {
        {"shot.png", "shot.png"},
        {"shot.png", "shot (2).png"},  // a name already taken in this issue
        {"shot.png", "shot (3).png"},
        {"../../escape.png", ".._.._escape.png"},
        {"folder/inner.log", "folder_inner.log"},
        {"back\\slash.png", "back_slash.png"},
        {"", "unnamed"},
        {"..", "unnamed (2)"},
        {".", "unnamed (3)"},
        {".hidden", ".hidden"},
        {"caf\xc3\xa9.webm", "caf\xc3\xa9.webm"},
    };
    // The files array follows the table's order, so upload address i belongs to table row i.
    nlohmann::json request = {{"description", "d"}, {"engine_id", 0}, {"files", nlohmann::json::array()},
                              {"platform_id", 7}, {"title", "t"}, {"type", "bug"}};
    for (const auto& [name, kept] : announced_and_kept) {
        request["files"].push_back({{"filepath", name}});
    }
    feedback_service service;
    const answer created = post(service.base_url() + create_path, service.token, request.dump());
    ASSERT_EQ(created.status, 200) << created.text;
    const auto id = read_json_string(created.text, "id");
    const auto addresses = read_json_array_field(created.text, "files", "upload_url");
    ASSERT_TRUE(id && addresses);
    ASSERT_EQ(addresses->size(), announced_and_kept.size());
    for (std::size_t i = 0; i < addresses->size(); ++i) {
        // Each body names its index, so every kept file can be matched to the name it was
        // announced under.
        EXPECT_EQ(put((*addresses)[i], "bytes of " + std::to_string(i)).status, 200);
    }

    const std::filesystem::path folder = service.storage() / "uploads" / *id;
    std::size_t files = 0;
    // Only regular files count, so a name like folder/inner.log must not have made a sub-folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, announced_and_kept.size()) << "nothing outside the issue's folder, nothing overwritten";
    for (std::size_t i = 0; i < announced_and_kept.size(); ++i) {
        EXPECT_EQ(feedback_service::read_file(folder / announced_and_kept[i].second), "bytes of " + std::to_string(i))
            << "announced as \"" << announced_and_kept[i].first << "\"";
    }
}

TEST(stand_in_service, refuses_a_wrong_token_and_a_body_without_files) {
    feedback_service service;
    const std::string body = R"({"description":"d","engine_id":0,"files":[],"platform_id":7,"title":"t","type":"bug"})";
    const answer wrong_token = post(service.base_url() + create_path, "not-the-token", body);
    EXPECT_EQ(wrong_token.status, 401);
    // A refused create has no files field at all, so the reader yields no value rather than an
    // empty list.
    EXPECT_FALSE(read_json_array_field(wrong_token.text, "files", "upload_url"));

    const answer no_files = post(service.base_url() + create_path, service.token, R"({"title":"t"})");
    EXPECT_EQ(no_files.status, 400);

    const answer empty = post(service.base_url() + create_path, service.token, body);
    EXPECT_EQ(empty.status, 200);
    // An empty files list is accepted and answered with an empty array, unlike a body without the
    // field.
    EXPECT_EQ(read_json_array_field(empty.text, "files", "upload_url"), std::vector<std::string>{});
}

TEST(stand_in_service, holds_an_answer_until_released) {
    // --hold lookup:1 keeps the first lookup's answer back until released; --platform-id sets the
    // value the lookup returns.
    feedback_service service({"--hold", "lookup:1", "--platform-id", "3"});
    std::atomic<bool> answered = false;
    std::string text;
    // perform blocks while the answer is held, so the lookup runs on its own thread.
    std::thread client([&] {
        http_client lookup;
        lookup.set_url(service.base_url() + "/profiling/public/namespaces/ns/builds/b1");
        lookup.set_method("GET");
        lookup.set_bearer_token(service.token);
        lookup.perform();
        text = lookup.response();
        answered = true;
    });
    EXPECT_TRUE(service.wait_for_requests(1));
    // The request was logged but not answered, which shows the hold is in effect.
    EXPECT_FALSE(answered);
    // Creates the release-lookup-1 file that lets the held answer go out.
    service.release("lookup", 1);
    // Joined only after the release; joining first would wait forever.
    client.join();
    EXPECT_EQ(read_json_int(text, "platform_id"), 3);
}

}  // namespace
}  // namespace issue_reporter
