#include "foundation/file_helpers.h"
#include "foundation/upload_stream.h"
#include "screens/image_texture.h"
#include "state/issue_window.h"
#include "state/shared_state.h"
#include "submission/send_issue.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace issue_reporter {

namespace {

namespace fs = std::filesystem;
using stream_pointer = std::shared_ptr<stream_utils::default_underlying_stream>;

std::string utf8_with_forward_slashes(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    std::string text(utf8.begin(), utf8.end());
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

// A form check that failed: its line on the error stream and its hint in the page.
void report_failed_check(const char* line, const std::string& hint) {
    std::cerr << line;
    status_hint = hint;
    hint_is_error = true;
}

// The screenshot drawn anew with its annotations, as PNG; nothing when it cannot be made.
stream_pointer annotated_png_body(issue_window& ui, const attachment_item& item) {
    if (!item.texture_loaded) {
        return nullptr;
    }
    int size = 0;
    unsigned char* png = ui.render_annotated_image_png(item, &size);
    if (png == nullptr) {
        return nullptr;
    }
    auto stream = std::make_shared<stream_utils::default_underlying_stream>(static_cast<std::uint64_t>(size));
    stream->write(reinterpret_cast<const char*>(png), size);
    std::free(png);
    return stream;
}

// The file's bytes, all of them; nothing when it cannot be read whole.
stream_pointer file_body(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr;
    }
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(file.gcount()) != size) {
        return nullptr;
    }
    auto stream = std::make_shared<stream_utils::default_underlying_stream>(static_cast<std::uint64_t>(size));
    stream->write(bytes.data(), static_cast<std::streamsize>(size));
    return stream;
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

        // Every body is made before the page changes: a file that cannot be read whole, or a
        // screenshot that cannot be drawn and encoded, stops the send rather than going out short.
        for (attachment_item& item : attachments) {
            if (!item.texture_loaded) {
                const std::string path = utf8_with_forward_slashes(item.path);
                if (load_texture_from_file(path.c_str(), &item.texture, &item.width, &item.height)) {
                    item.texture_loaded = true;
                }
            }
            if (!item.included) {
                continue;
            }
            stream_pointer body = has_extension(item.path, {".png"}) ? annotated_png_body(*this, item)
                                                                      : file_body(item.path);
            if (!body) {
                const std::u8string name = item.path.filename().u8string();
                const std::string shown(name.begin(), name.end());
                std::cerr << "Cannot prepare " << shown << " for sending.\n";
                status_hint = "Cannot read " + shown + ". Please uninclude it or try again.";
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
