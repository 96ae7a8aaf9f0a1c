#include "foundation/file_helpers.h"
#include "foundation/picture_body.h"
#include "foundation/upload_stream.h"
#include "screens/annotated_image_export.h"
#include "screens/picture_textures.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "submission/send_issue.h"
#include "submission/upload_bodies.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace issue_reporter {

namespace {

namespace fs = std::filesystem;
using stream_pointer = std::shared_ptr<stream_utils::default_underlying_stream>;

// A form check that failed: its line on the error stream and its hint in the page.
void report_failed_check(const char* line, const std::string& hint) {
    std::cerr << line;
    status_hint = hint;
    hint_is_error = true;
}

// The screenshot drawn anew with its annotations; nothing when it cannot be drawn. Its PNG encoding,
// the slow part, is left to the worker.
stream_pointer annotated_picture_body(issue_window& ui, const attachment_item& item) {
    if (!item.texture_loaded) {
        return nullptr;
    }
    std::vector<unsigned char> pixels = render_annotated_image_pixels(ui, item);
    if (pixels.empty()) {
        return nullptr;
    }
    // Only the file the texture was read from, unchanged, moves to "sent" after the send: one renamed
    // over it since it was previewed is not the picture that goes out.
    return std::make_shared<stream_utils::unencoded_picture_body>(std::move(pixels), item.width, item.height,
                                                                  item.picture_source);
}

}  // namespace

void issue_window::send_action(const app_options& options) {
    std::vector<fs::path> paths;
    std::vector<stream_pointer> streams;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        has_processing_item = false;
        for (const attachment_item& item : attachments) {
            has_processing_item = has_processing_item || (item.processing && item.included);
        }
        if (issue_title.empty()) {
            report_failed_check("Issue title is empty.\n", "Please write an issue title before sending.");
            return;
        }
        if (issue_description.empty()) {
            report_failed_check("Issue description is empty.\n", "Please write an issue description before sending.");
            return;
        }
        if (has_processing_item) {
            report_failed_check("There's file in processing.\n ",
                                "There's file in processing. Please wait or uninclude it.");
            return;
        }

        // Screenshots with shapes are drawn anew here, where the GL context is; one that cannot be
        // loaded or drawn stops the send rather than going out without its shapes. Everything else
        // is left to the worker (an empty stream), so that this frame reads no other file: it
        // streams logs and recordings from disk, and lays screenshots without shapes over white
        // itself, which is all that drawing them would do. Excluded items are left alone.
        for (attachment_item& item : attachments) {
            if (!item.included) {
                continue;
            }
            if (!has_extension(item.path, {".png"}) || item.annotations.empty()) {
                streams.push_back(nullptr);
                paths.push_back(item.path);
                continue;
            }
            load_picture(item);
            stream_pointer body = annotated_picture_body(*this, item);
            // Drawn: a picture beyond the budget may go at once.
            keep_textures_within_budget();
            if (!body) {
                std::cerr << unreadable_body_line(item.path);
                status_hint = unreadable_body_hint(item.path);
                hint_is_error = true;
                return;
            }
            streams.push_back(std::move(body));
            paths.push_back(item.path);
        }

        hint_is_error = false;
        page = static_cast<std::uint32_t>(issue_page::sending);
        std::cout << "Sending...\n";
    }

    // The worker gets copies of its own; only the streams are shared, through their counts.
    send_thread = std::thread([ui = this, worker_options = options, worker_paths = paths,
                               worker_streams = streams]() mutable {
        send_issue(ui, worker_options, worker_paths, std::move(worker_streams));
    });
    send_thread.detach();
}

}  // namespace issue_reporter
