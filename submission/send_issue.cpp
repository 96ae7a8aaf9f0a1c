#include "submission/send_issue.h"

#include "foundation/debug_print.h"
#include "foundation/file_helpers.h"
#include "state/capture_rescan.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"
#include "submission/attachment_upload.h"
#include "submission/create_issue_body.h"
#include "submission/create_request.h"
#include "submission/encoding_failure.h"
#include "submission/http_client.h"
#include "submission/platform_lookup.h"
#include "submission/sent_moves.h"
#include "submission/service_addresses.h"
#include "submission/service_answers.h"
#include "submission/upload_bodies.h"
#include "submission/upload_content_type.h"
#include "submission/upload_failure_hints.h"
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

constexpr const char* sent_folder_failed_hint = "The files were sent but could not be moved to the sent folder.";
constexpr const char* send_failed_hint = "Sending the issue failed. Press SEND to try again.";

// The name the service gets for a file: its last component in UTF-8, with "/" for any "\".
std::string service_file_name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    std::string text(name.begin(), name.end());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Back to the create-issue page with everything the tester wrote, and a hint that says why nothing
// was sent, drawn as an error; Send tries again.
void end_send_without_uploads(issue_window* ui, const std::string& hint) {
    {
        std::lock_guard lock(state_mutex);
        sending = 0;
        annotation_editor_on = false;
        selected_item = -1;
        send_progress = 0.0F;
        status_hint = hint;
        hint_is_error = true;
        ui->page = static_cast<std::uint32_t>(issue_page::create_issue);
    }
    request_redraw();
}

void report_failed_upload(const fs::path& path, const std::string& reason) {
    std::fprintf(stderr, "Could not upload %s: %s.\n", service_file_name(path).c_str(), reason.c_str());
}

void run_send(issue_window* ui, app_options& options, const std::vector<fs::path>& paths,
              std::vector<stream_pointer>& streams) {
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
    if (!check_file_bodies(ui, paths, streams)) {
        return;
    }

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
        end_send_without_uploads(ui, encoding_failed_hint(title, description, file_names));
        return;
    }

    const create_answer created = create_feedback(options, body);
    const std::string& answer = created.text;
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

    if (const auto failure = create_failure(created, upload_addresses.has_value(), options.base_url)) {
        std::fprintf(stderr, "%s\n", failure->line.c_str());
        end_send_without_uploads(ui, failure->hint);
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
    const std::size_t files = std::min(paths.size(), streams.size());
    std::vector<sent_file> uploaded;
    std::vector<fs::path> not_uploaded;
    const auto fail_upload = [&](std::size_t i, const std::string& reason) {
        report_failed_upload(paths[i], reason);
        not_uploaded.push_back(paths[i]);
    };
    for (std::uint64_t i = 0; i < n; ++i) {
        stage_start = static_cast<float>(i) / static_cast<float>(n);
        stage_end = static_cast<float>(i + 1) / static_cast<float>(n);
        // The lists are paired by index; a file without its pair is a failed upload. An address
        // without a file fails no file: the hint counts files.
        if (i >= files) {
            std::fprintf(stderr, "The service gave an upload address with no file for it.\n");
        } else if (!answer_file_names || i >= answer_file_names->size()) {
            fail_upload(i, "the service gave no file name for it");
        } else {
            const std::string& name = (*answer_file_names)[i];
            const std::string content_type = upload_content_type(name);
            debug_print("Uploading {}, with Content-Type:{}", name.c_str(), content_type.c_str());
            // Opened for its own upload only and let go after it, so that a send holds one file open
            // whatever the number of files.
            const upload_body body = open_upload_body(paths[i], streams[i]);
            streams[i].reset();
            if (!body.stream) {
                fail_upload(i, "the file could not be read");
            } else if (auto failure = upload_attachment(addresses[i], content_type, body.stream,
                                                        upload_progress_callback)) {
                fail_upload(i, *failure);
            } else {
                uploaded.push_back({paths[i], body.source});
            }
        }
        const float done = progress_after_upload(stage_end);
        {
            std::lock_guard lock(state_mutex);
            send_progress = done;
        }
        request_redraw();
    }
    for (std::size_t i = n; i < files; ++i) {
        fail_upload(i, "the service gave no upload address for it");
    }

    // Every file was meant to go: the hint says how many did not, and whether they are still there.
    const std::size_t failed = not_uploaded.size();
    const bool any_failed = failed > 0;
    const bool failed_ones_stay = std::all_of(not_uploaded.begin(), not_uploaded.end(), [](const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error);
    });
    {
        std::lock_guard lock(state_mutex);
        send_progress = 1.0F;
        status_hint = any_failed ? failed_uploads_hint(failed, files, failed_ones_stay) : "Upload finished";
        hint_is_error = any_failed;
        ui->page = static_cast<std::uint32_t>(issue_page::issue_created);
    }
    request_redraw();

    // A failed move matters only for files that went out; an upload failure stays the news.
    if (!move_sent_files(options.issue_dir, uploaded) && !uploaded.empty()) {
        {
            std::lock_guard lock(state_mutex);
            status_hint = any_failed ? failed_uploads_and_moves_hint(failed, files) : sent_folder_failed_hint;
            hint_is_error = true;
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
        // Nothing may leave the worker thread. Before the end of the uploads the tester gets the
        // form back and is told that the send failed.
        std::fprintf(stderr, "Sending the issue failed: %s\n", error.what());
        {
            std::lock_guard lock(state_mutex);
            sending = 0;
            annotation_editor_on = false;
            selected_item = -1;
            if (ui->page == static_cast<std::uint32_t>(issue_page::sending)) {
                send_progress = 0.0F;
                status_hint = send_failed_hint;
                hint_is_error = true;
                ui->page = static_cast<std::uint32_t>(issue_page::create_issue);
            }
        }
        request_redraw();
    }
    std::fflush(stdout);
}

}  // namespace issue_reporter
