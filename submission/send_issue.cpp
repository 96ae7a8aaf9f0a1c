#include "submission/send_issue.h"

#include "foundation/debug_print.h"
#include "foundation/file_helpers.h"
#include "state/capture_rescan.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"
#include "submission/attachment_upload.h"
#include "submission/console_redaction.h"
#include "submission/create_issue_body.h"
#include "submission/http_client.h"
#include "submission/platform_lookup.h"
#include "submission/sent_moves.h"
#include "submission/service_addresses.h"
#include "submission/service_answers.h"
#include "submission/upload_content_type.h"
#include "submission/upload_progress.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace issue_reporter {

namespace fs = std::filesystem;
using stream_pointer = std::shared_ptr<stream_utils::default_underlying_stream>;

namespace {

constexpr const char* encoding_failed_hint = "The issue could not be sent: its text or a file name is not UTF-8.";
constexpr const char* uploads_failed_hint = "Some files could not be uploaded.";
constexpr const char* sent_folder_failed_hint = "The files were sent but could not be moved to the sent folder.";

// The name the service gets for a file: its last component in UTF-8, with "/" for any "\".
std::string service_file_name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    std::string text(name.begin(), name.end());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Back to the state of the create-issue page before a send, so that the tester can send again.
void end_send_without_uploads(issue_window* ui, const std::string& hint) {
    std::lock_guard lock(state_mutex);
    sending = 0;
    annotation_editor_on = false;
    selected_item = -1;
    send_progress = 0.0F;
    status_hint = hint;
    ui->page = static_cast<std::uint32_t>(issue_page::create_issue);
    request_redraw();
}

// The create request; its answer text, empty when the transfer failed.
std::string create_feedback(const app_options& options, const std::string& body) {
    http_client client;
    client.set_url(create_issue_address(options));
    client.set_method("POST");
    client.set_body(body);
    client.set_accept("application/json");
    client.set_content_type("application/json");
    client.set_bearer_token(options.api_key);
    // A failed transfer shows as an answer without upload addresses.
    client.perform();

    std::printf("Step 1 request complete:");
    std::string answer = client.response();
    std::printf("Response: %s\n\n", without_address_queries(answer).c_str());
    std::fflush(stdout);
    return answer;
}

void report_failed_upload(const fs::path& path, const std::string& reason) {
    std::fprintf(stderr, "Could not upload %s: %s.\n", service_file_name(path).c_str(), reason.c_str());
}

void run_send(issue_window* ui, app_options& options, const std::vector<fs::path>& paths,
              const std::vector<stream_pointer>& streams) {
    std::string title;
    std::string description;
    std::string type_text;
    {
        std::lock_guard lock(state_mutex);
        sending = 1;
        status_hint = "Sending request...";
        title = issue_title;
        description = issue_description;
        type_text = issue_type == 1 ? "bug" : "suggestion";
    }
    request_redraw();

    const int platform_id = fetch_platform_id(options.base_url, options.api_key, options.namespace_name,
                                              options.build_id);
    std::vector<std::string> file_names;
    file_names.reserve(paths.size());
    for (const fs::path& path : paths) {
        file_names.push_back(service_file_name(path));
    }

    std::string body;
    try {
        body = make_create_issue_body(options, type_text, title, description, platform_id, file_names);
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "The issue could not be encoded: %s\n", error.what());
        end_send_without_uploads(ui, encoding_failed_hint);
        return;
    }

    const std::string answer = create_feedback(options, body);
    {
        std::lock_guard lock(state_mutex);
        send_progress = 0.5F;
        status_hint = "Uploading files...";
    }
    request_redraw();

    const auto upload_addresses = read_json_array_field(answer, "files", "upload_url");
    const auto answer_file_names = read_json_array_field(answer, "files", "filepath");
    options.game_id = read_json_string(answer, "game_id").value_or("");
    const std::string new_issue_id = read_json_string(answer, "id").value_or("");
    const std::string web_address = issue_web_address(options, new_issue_id);
    {
        std::lock_guard lock(state_mutex);
        issue_id = new_issue_id;
        web_issue_url = web_address;
    }
    debug_print("Web Issue Url: {}", web_address.c_str());

    if (!upload_addresses) {
        end_send_without_uploads(ui, initial_status_hint);
        return;
    }

    // The callback reads the stage of the running upload through these two.
    float stage_start = 0.0F;
    float stage_end = 0.0F;
    const http_client::progress_callback upload_progress_callback = [&stage_start, &stage_end](std::uint64_t sent,
                                                                                               std::uint64_t total) {
        const float value = progress_during_upload(stage_start, stage_end, sent, total);
        {
            std::lock_guard lock(state_mutex);
            send_progress = value;
        }
        request_redraw();
    };

    const std::vector<std::string>& addresses = *upload_addresses;
    const std::uint64_t n = addresses.size();
    std::vector<fs::path> uploaded;
    bool any_failed = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        stage_start = static_cast<float>(i) / static_cast<float>(n);
        stage_end = static_cast<float>(i + 1) / static_cast<float>(n);
        // The lists are paired by index; a pair that does not exist is a failed upload.
        if (i >= streams.size() || i >= paths.size() || !streams[i]) {
            std::fprintf(stderr, "The service gave an upload address with no file for it.\n");
            any_failed = true;
        } else if (!answer_file_names || i >= answer_file_names->size()) {
            report_failed_upload(paths[i], "the service gave no file name for it");
            any_failed = true;
        } else {
            const std::string& name = (*answer_file_names)[i];
            const std::string content_type = upload_content_type(name);
            debug_print("Uploading {}, with Content-Type:{}", name.c_str(), content_type.c_str());
            if (auto failure = upload_attachment(addresses[i], content_type, streams[i], upload_progress_callback)) {
                report_failed_upload(paths[i], *failure);
                any_failed = true;
            } else {
                uploaded.push_back(paths[i]);
            }
        }
        const float done = progress_after_upload(stage_end);
        {
            std::lock_guard lock(state_mutex);
            send_progress = done;
        }
        request_redraw();
    }
    for (std::size_t i = n; i < std::min(paths.size(), streams.size()); ++i) {
        report_failed_upload(paths[i], "the service gave no upload address for it");
        any_failed = true;
    }

    {
        std::lock_guard lock(state_mutex);
        send_progress = 1.0F;
        status_hint = any_failed ? uploads_failed_hint : "Upload finished";
        ui->page = static_cast<std::uint32_t>(issue_page::issue_created);
    }
    request_redraw();

    if (!move_sent_files(options.issue_dir, uploaded)) {
        {
            std::lock_guard lock(state_mutex);
            status_hint = sent_folder_failed_hint;
        }
        request_redraw();
    }

    // The list then holds what is in the folder after the moves.
    rescan_captures(*ui, options.issue_dir, rescan_kind::rebuild);

    {
        std::lock_guard lock(state_mutex);
        sending = 0;
        annotation_editor_on = false;
        selected_item = -1;
    }
    request_redraw();
}

}  // namespace

void send_issue(issue_window* ui, app_options& options, const std::vector<fs::path>& paths,
                std::vector<stream_pointer> streams) {
    try {
        run_send(ui, options, paths, streams);
    } catch (const std::exception& error) {
        // Nothing may leave the worker thread. Before the issue exists the tester gets the form back.
        std::fprintf(stderr, "Sending the issue failed: %s\n", error.what());
        {
            std::lock_guard lock(state_mutex);
            sending = 0;
            annotation_editor_on = false;
            selected_item = -1;
            if (ui->page == static_cast<std::uint32_t>(issue_page::sending)) {
                send_progress = 0.0F;
                status_hint = initial_status_hint;
                ui->page = static_cast<std::uint32_t>(issue_page::create_issue);
            }
        }
        request_redraw();
    }
    std::fflush(stdout);
}

}  // namespace issue_reporter
