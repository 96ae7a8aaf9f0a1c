#include "foundation/picture_body.h"
#include "screens/image_texture.h"
#include "state/shared_state.h"

#include "tests/submission/feedback_service.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/shared_state_reset.h"
#include "tests/support/stuck_open_guard.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace issue_reporter;
using test_support::gui_fixture;

// A plain picture, blue unless told otherwise, as a PNG file's bytes.
std::string blue_png(int width, int height, std::array<unsigned char, 3> colour = {20, 60, 200}) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = colour[0];
        pixels[i + 1] = colour[1];
        pixels[i + 2] = colour[2];
        pixels[i + 3] = 255;
    }
    int length = 0;
    unsigned char* png = encode_png_to_memory(width, height, pixels.data(), width * 4, &length);
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(length));
    std::free(png);
    return bytes;
}

// A PNG file's bytes decoded to RGBA; no pixels when they are no PNG.
struct decoded_png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    const unsigned char* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

decoded_png decode_png(const std::string& bytes) {
    decoded_png decoded;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &decoded.width, &decoded.height,
                                                  &channels, 4);
    if (pixels != nullptr) {
        decoded.pixels.assign(pixels, pixels + static_cast<std::size_t>(decoded.width) * decoded.height * 4);
        stbi_image_free(pixels);
    }
    return decoded;
}

// The uploads the service received, by the file name the create request gave their place in the list.
std::map<std::string, feedback_service::request> uploads_by_file_name(
    const std::vector<feedback_service::request>& requests) {
    std::vector<std::string> names;
    std::map<std::string, feedback_service::request> uploads;
    for (const auto& request : requests) {
        if (request.method == "POST") {
            const auto body = nlohmann::json::parse(request.body);
            for (const auto& file : body["files"]) {
                names.push_back(file["filepath"]);
            }
        } else if (request.method == "PUT") {
            const std::string path = request.path.substr(0, request.path.find('?'));
            const std::size_t index = std::stoul(path.substr(path.rfind('/') + 1));
            uploads.emplace(names.at(index), request);
        }
    }
    return uploads;
}

// The attachment of that file; the caller holds the lock.
attachment_item& item_at(const std::filesystem::path& path) {
    for (attachment_item& item : attachments) {
        if (item.path == path) {
            return item;
        }
    }
    throw std::runtime_error("no attachment for " + path.string());
}

std::uint32_t page_of(gui_fixture& gui) {
    std::lock_guard<std::mutex> lock(state_mutex);
    return gui.ui().page;
}

// Send pressed on the create-issue page over real files, against the stand-in service, which holds
// its answer to the create request until the test lets it go.
class send_action : public ::testing::Test {
protected:
    void SetUp() override {
        gui.options().base_url = service.base_url();
        gui.options().api_key = service.token;
        gui.options().namespace_name = "ns";
        gui.options().version_id = "v1";
        gui.options().build_id = "b1";
        gui.options().session_id = "s1";
        gui.options().issue_dir = captures.path().string();
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::create_issue);
        issue_title = "Arrow";
        issue_description = "On the screenshot";
    }

    void merge(const std::vector<std::filesystem::path>& paths) { gui.ui().refresh_attachments(paths); }

    // Clicks Send and returns what the click wrote to standard output.
    std::string press_send() {
        gui.frame();
        testing::internal::CaptureStdout();
        gui.click("Send");
        return testing::internal::GetCapturedStdout();
    }

    bool wait_for_end_of_send() {
        return test_support::wait_until([&] {
            std::lock_guard<std::mutex> lock(state_mutex);
            return gui.ui().page == static_cast<std::uint32_t>(issue_page::issue_created) && sending == 0;
        });
    }

    feedback_service service{{"--hold", "create:1"}};
    test_support::temp_folder captures;
    gui_fixture gui;
};

TEST_F(send_action, uploads_screenshots_redrawn_with_their_shapes_and_other_files_byte_for_byte) {
    const std::string log_bytes = "12:00 start\n12:01 crash\n";
    std::string webm_bytes(70000, '\0');
    for (std::size_t i = 0; i < webm_bytes.size(); ++i) {
        webm_bytes[i] = static_cast<char>(i * 7);
    }
    merge({captures.write("SHOT.PNG", blue_png(64, 48)), captures.write("game.log", log_bytes),
           captures.write("clip.webm", webm_bytes), captures.write("excluded.png", blue_png(8, 8))});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        annotation arrow;
        arrow.from = ImVec2(0.1F, 0.5F);
        arrow.to = ImVec2(0.6F, 0.5F);
        arrow.image_size = ImVec2(64.0F, 48.0F);
        arrow.kind = annotation_kind::arrow;
        attachments[0].annotations.push_back(arrow);
        attachments[3].included = false;
    }

    EXPECT_EQ(press_send(), "Sending...\n");
    gui.frame();
    EXPECT_EQ(page_of(gui), static_cast<std::uint32_t>(issue_page::sending));
    {
        // Only what is uploaded is loaded: the excluded screenshot and the other files are left alone.
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_TRUE(attachments[0].texture_loaded);
        EXPECT_EQ(attachments[0].width, 64);
        EXPECT_FALSE(attachments[1].texture_loaded);
        EXPECT_FALSE(attachments[2].texture_loaded);
        EXPECT_FALSE(attachments[3].texture_loaded);
    }
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());

    const auto uploads = uploads_by_file_name(service.requests());
    ASSERT_EQ(uploads.size(), 3U);
    ASSERT_EQ(uploads.count("excluded.png"), 0U);

    const auto& log = uploads.at("game.log");
    EXPECT_EQ(service.uploaded_bytes(log), log_bytes);
    EXPECT_EQ(log.header("Content-Length"), std::to_string(log_bytes.size()));
    EXPECT_EQ(log.header("Content-Type"), "text/plain");
    const auto& webm = uploads.at("clip.webm");
    EXPECT_EQ(service.uploaded_bytes(webm), webm_bytes);
    EXPECT_EQ(webm.header("Content-Length"), std::to_string(webm_bytes.size()));

    const auto& shot = uploads.at("SHOT.PNG");
    EXPECT_EQ(shot.header("Content-Type"), "image/png");
    const std::string png = service.uploaded_bytes(shot);
    EXPECT_EQ(shot.header("Content-Length"), std::to_string(png.size()));
    const decoded_png picture = decode_png(png);
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    // Red along the arrow's line, the picture's blue away from it.
    EXPECT_GT(picture.at(20, 24)[0], 200);
    EXPECT_LT(picture.at(20, 24)[2], 80);
    EXPECT_EQ(picture.at(20, 5)[2], 200);
    EXPECT_EQ(picture.at(20, 5)[0], 20);
}

// Whatever stands in the capture folder under an included capture's name, a body that cannot be had
// gives the form back with a hint naming it, before any request and with everything the tester
// entered kept. A screenshot with shapes is found out on Send, where it is drawn; every other body
// by the worker, which alone reads those files, so the click itself reads nothing and the sending
// page shows at once.
TEST_F(send_action, a_body_that_cannot_be_had_gives_the_form_back_with_a_hint_naming_it) {
    enum class entry { vanished, pipe, folder, device, huge_picture };
    struct row {
        std::string name;
        entry kind;
        bool with_shapes;
        std::string console;  // what the click writes to standard output
    };
    const std::vector<row> rows = {
        {"gone-20250107T231500Z.webm", entry::vanished, false, "Sending...\n"},
        {"game-20250107T231500Z.log", entry::pipe, false, "Sending...\n"},
        {"clip-20250107T231500Z.webm", entry::folder, false, "Sending...\n"},
        {"zero-20250107T231500Z.log", entry::device, false, "Sending...\n"},
        {"shot-20250107T231500Z.png", entry::pipe, false, "Sending...\n"},
        {"huge-20250107T231500Z.png", entry::huge_picture, false, "Sending...\n"},
        {"lost-20250107T231500Z.png", entry::vanished, true, ""},
        {"dark-20250107T231500Z.png", entry::pipe, true, ""},
    };
    const std::filesystem::path shot = captures.write("kept-20250107T231400Z.png", blue_png(16, 16));
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::temp_folder others;
        const std::filesystem::path path = others.path() / r.name;
        // Should anything open the pipe and wait for a writer, the guard frees it and the row fails.
        test_support::stuck_open_guard guard(r.kind == entry::pipe ? path : others.path() / "unused-pipe");
        if (r.kind == entry::vanished) {
            std::ofstream(path) << "recording";
        } else if (r.kind == entry::folder) {
            std::filesystem::create_directory(path);
        } else if (r.kind == entry::device) {
            std::filesystem::create_symlink("/dev/zero", path);
        } else if (r.kind == entry::huge_picture) {
            // A small file that claims a gigabyte of pixels.
            ASSERT_EQ(test_support::run_process({"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tests/support/plain_png.py",
                                                 path.string(), "16000", "16000"})
                          .exit_code,
                      0);
        }
        test_support::reset_shared_state();
        merge({shot, path});
        if (r.kind == entry::vanished) {
            std::filesystem::remove(path);
        }
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            gui.ui().page = static_cast<std::uint32_t>(issue_page::create_issue);
            issue_title = "Arrow";
            issue_description = "On the screenshot";
            issue_type = 1;
            annotation circle;
            circle.kind = annotation_kind::ellipse;
            circle.to = ImVec2(0.5F, 0.5F);
            item_at(shot).annotations.push_back(circle);
            if (r.with_shapes) {
                item_at(path).annotations.push_back(circle);
            }
        }

        testing::internal::CaptureStderr();
        EXPECT_EQ(press_send(), r.console);
        EXPECT_TRUE(test_support::wait_until([&] {
            std::lock_guard<std::mutex> lock(state_mutex);
            return gui.ui().page == static_cast<std::uint32_t>(issue_page::create_issue) && sending == 0;
        }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot prepare " + r.name + " for sending.\n");
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_EQ(status_hint, "Cannot read " + r.name + ". Please uninclude it or try again.");
        EXPECT_TRUE(hint_is_error);
        EXPECT_EQ(send_progress, 0.0F);
        EXPECT_EQ(issue_title, "Arrow");
        EXPECT_EQ(issue_description, "On the screenshot");
        EXPECT_EQ(issue_type, 1U);
        ASSERT_EQ(attachments.size(), 2U);
        EXPECT_EQ(item_at(shot).annotations.size(), 1U);
        EXPECT_EQ(item_at(path).annotations.size(), r.with_shapes ? 1U : 0U);
        EXPECT_FALSE(guard.had_to_release());
    }
    EXPECT_TRUE(service.requests().empty());
}

// A screenshot without shapes is laid over white by the worker instead of being drawn on Send: the
// service must get the very bytes that drawing it would give, translucent pixels included.
TEST_F(send_action, a_screenshot_without_shapes_goes_out_as_drawing_it_would_give) {
    const int width = 16;
    const int height = 16;
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i),
                                     static_cast<unsigned char>(i * 13), static_cast<unsigned char>(i)});
    }
    int length = 0;
    unsigned char* encoded = encode_png_to_memory(width, height, pixels.data(), width * 4, &length);
    const std::filesystem::path shot =
        captures.write("glass-20250107T231500Z.png", std::string(reinterpret_cast<char*>(encoded), length));
    std::free(encoded);

    gui.frame();  // the GUI's font and draw-list data, which drawing needs
    attachment_item drawn;
    drawn.path = shot;
    ASSERT_TRUE(load_texture_from_file(shot.c_str(), &drawn.texture, &drawn.width, &drawn.height));
    int drawn_length = 0;
    unsigned char* drawn_png = gui.ui().render_annotated_image_png(drawn, &drawn_length);
    ASSERT_NE(drawn_png, nullptr);
    const std::string expected(reinterpret_cast<char*>(drawn_png), static_cast<std::size_t>(drawn_length));
    std::free(drawn_png);

    merge({shot});
    EXPECT_EQ(press_send(), "Sending...\n");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        EXPECT_FALSE(attachments[0].texture_loaded) << "Send drew nothing";
    }
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());
    const auto uploads = uploads_by_file_name(service.requests());
    ASSERT_EQ(uploads.count(shot.filename().string()), 1U);
    EXPECT_EQ(service.uploaded_bytes(uploads.at(shot.filename().string())), expected);
}

// A screenshot drawn with its shapes on Send goes out as it was then: one renamed over it before its
// upload is new content that was never sent, and stays to be sent.
TEST_F(send_action, a_screenshot_replaced_after_it_was_drawn_stays_to_be_sent) {
    const std::filesystem::path shot = captures.write("shot-20250107T231500Z.png", blue_png(16, 16));
    merge({shot});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        annotation circle;
        circle.kind = annotation_kind::ellipse;
        circle.to = ImVec2(0.5F, 0.5F);
        attachments[0].annotations.push_back(circle);
    }
    EXPECT_EQ(press_send(), "Sending...\n");
    ASSERT_TRUE(service.wait_for_requests(2));
    std::filesystem::rename(captures.write("newer.png", blue_png(24, 24)), shot);
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());

    const auto uploads = uploads_by_file_name(service.requests());
    ASSERT_EQ(uploads.count(shot.filename().string()), 1U);
    EXPECT_FALSE(std::filesystem::exists(captures.path() / "sent" / shot.filename()));
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_TRUE(item_at(shot).included);
}

// An annotated screenshot goes out as it was previewed, its pixels read back from the texture made
// then; a file renamed over it since is new content that was never sent, and stays to be sent. One
// previewed and left alone moves to "sent" as usual.
TEST_F(send_action, an_annotated_screenshot_goes_out_as_previewed_and_a_file_renamed_over_it_since_stays) {
    const std::filesystem::path replaced = captures.write("shot-20250107T231500Z.png", blue_png(16, 16));
    const std::filesystem::path kept = captures.write("kept-20250107T231400Z.png", blue_png(16, 16));
    merge({replaced, kept});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::edit_image);
    }
    gui.frame();  // the first item is selected and previewed
    gui.click("kept-20250107T231400Z");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        ASSERT_TRUE(item_at(replaced).texture_loaded);
        ASSERT_TRUE(item_at(kept).texture_loaded);
        annotation circle;
        circle.kind = annotation_kind::ellipse;
        circle.from = ImVec2(0.25F, 0.25F);
        circle.to = ImVec2(0.75F, 0.75F);
        item_at(replaced).annotations.push_back(circle);
        item_at(kept).annotations.push_back(circle);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::create_issue);
    }
    std::filesystem::rename(captures.write("newer.png", blue_png(24, 24, {220, 200, 20})), replaced);

    EXPECT_EQ(press_send(), "Sending...\n");
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());

    const auto uploads = uploads_by_file_name(service.requests());
    for (const std::filesystem::path& shot : {replaced, kept}) {
        SCOPED_TRACE(shot.filename().string());
        ASSERT_EQ(uploads.count(shot.filename().string()), 1U);
        const decoded_png picture = decode_png(service.uploaded_bytes(uploads.at(shot.filename().string())));
        ASSERT_FALSE(picture.pixels.empty());
        EXPECT_EQ(picture.width, 16);
        EXPECT_EQ(picture.height, 16);
        EXPECT_EQ(picture.at(1, 1)[2], 200) << "the previewed blue, not the yellow renamed over it";
    }
    EXPECT_TRUE(std::filesystem::exists(captures.path() / "sent" / kept.filename()));
    EXPECT_FALSE(std::filesystem::exists(captures.path() / "sent" / replaced.filename()));
    EXPECT_EQ(decode_png(feedback_service::read_file(replaced)).width, 24) << "the newer file stays in the capture folder";
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_TRUE(item_at(replaced).included);
}

// On this system a backslash is part of a name: a capture folder called "caps\Z" is that folder,
// and its screenshot goes out like any other.
TEST_F(send_action, a_capture_folder_with_a_backslash_in_its_name_sends_its_screenshot) {
    const std::filesystem::path shot = captures.write("caps\\Z/shot-20250107T231500Z.png", blue_png(40, 30));
    gui.options().issue_dir = (captures.path() / "caps\\Z").string();
    merge({shot});

    EXPECT_EQ(press_send(), "Sending...\n");
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());
    const auto uploads = uploads_by_file_name(service.requests());
    ASSERT_EQ(uploads.count("shot-20250107T231500Z.png"), 1U);
    const std::string png = service.uploaded_bytes(uploads.at("shot-20250107T231500Z.png"));
    int width = 0;
    int height = 0;
    int channels = 0;
    ASSERT_EQ(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()),
                                    &width, &height, &channels),
              1);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_TRUE(std::filesystem::exists(captures.path() / "caps\\Z" / "sent" / shot.filename()));
}

// A log larger than memory goes to the worker untouched and is announced at its full size; the
// service here refuses the upload before its body, so the test sends none of it.
TEST(send_action_large_body, a_log_larger_than_memory_is_announced_whole_and_never_read_on_send) {
    test_support::temp_folder captures;
    const std::filesystem::path answer = captures.write(
        "answer/create.json", R"({"id":"big","game_id":"g","files":[{"filepath":"game-big.log",)"
                              R"("upload_url":"{base}/uploads/ab12/0?expires=1&signature=old"}]})");
    // Held at the create request, so that the click's own console text can be told from the worker's.
    feedback_service refusing({"--answer", "create=" + answer.string(), "--hold", "create:1"});
    gui_fixture gui;
    gui.options().base_url = refusing.base_url();
    gui.options().api_key = refusing.token;
    gui.options().namespace_name = "ns";
    gui.options().version_id = "v1";
    gui.options().build_id = "b1";
    gui.options().session_id = "s1";
    gui.options().issue_dir = captures.path().string();
    const std::filesystem::path log = captures.path() / "game-big.log";
    std::ofstream(log).put('x');
    const std::uintmax_t forty_gib = std::uintmax_t{40} << 30;
    std::filesystem::resize_file(log, forty_gib);  // sparse
    gui.ui().refresh_attachments(std::vector<std::filesystem::path>{log});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        gui.ui().page = static_cast<std::uint32_t>(issue_page::create_issue);
        issue_title = "Big";
        issue_description = "A long session";
    }

    gui.frame();
    testing::internal::CaptureStdout();
    gui.click("Send");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sending...\n");
    refusing.release("create", 1);
    ASSERT_TRUE(test_support::wait_until([&] {
        std::lock_guard<std::mutex> lock(state_mutex);
        return gui.ui().page == static_cast<std::uint32_t>(issue_page::issue_created) && sending == 0;
    }));
    const auto requests = refusing.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].header("Content-Length"), std::to_string(forty_gib));
    EXPECT_FALSE(requests[2].body_received);
}

TEST_F(send_action, a_recording_still_processing_blocks_the_send_only_while_it_is_included) {
    merge({captures.write("temp/rec.webm", "recording")});
    testing::internal::CaptureStderr();
    EXPECT_EQ(press_send(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "There's file in processing.\n ");
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        attachments[0].included = false;
    }
    EXPECT_EQ(press_send(), "Sending...\n");
    EXPECT_FALSE(hint_is_error);
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());
    std::lock_guard<std::mutex> lock(state_mutex);
    EXPECT_FALSE(has_processing_item);
}

TEST_F(send_action, with_nothing_included_the_worker_starts_with_no_files) {
    merge({captures.write("a.log", "x")});
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        attachments[0].included = false;
    }
    EXPECT_EQ(press_send(), "Sending...\n");
    ASSERT_TRUE(service.wait_for_requests(2));
    service.release("create", 1);
    ASSERT_TRUE(wait_for_end_of_send());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_NE(requests[1].body.find("\"files\":[]"), std::string::npos) << requests[1].body;
}

}  // namespace
