#include "submission/upload_bodies.h"

#include "foundation/file_helpers.h"
#include "foundation/file_upload_stream.h"
#include "foundation/picture_body.h"
#include "foundation/screenshot_body.h"
#include "state/redraw_request.h"
#include "state/shared_state.h"

#include <cstdio>
#include <mutex>

namespace issue_reporter {

namespace {

std::string shown_name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

std::string unreadable_body_line(const std::filesystem::path& path) {
    return "Cannot prepare " + shown_name(path) + " for sending.\n";
}

std::string unreadable_body_hint(const std::filesystem::path& path) {
    return "Cannot read " + shown_name(path) + ". Please uninclude it or try again.";
}

bool open_file_bodies(issue_window* ui, const std::vector<std::filesystem::path>& paths,
                      std::vector<std::shared_ptr<stream_utils::default_underlying_stream>>& streams) {
    for (std::size_t i = 0; i < streams.size() && i < paths.size(); ++i) {
        if (const auto* drawn = dynamic_cast<const stream_utils::unencoded_picture_body*>(streams[i].get())) {
            streams[i] = drawn->encode();
        } else if (streams[i]) {
            continue;
        } else {
            streams[i] = has_extension(paths[i], {".png"}) ? stream_utils::flattened_screenshot_body(paths[i])
                                                           : stream_utils::open_file_upload_stream(paths[i]);
        }
        if (!streams[i]) {
            std::fputs(unreadable_body_line(paths[i]).c_str(), stderr);
            {
                std::lock_guard lock(state_mutex);
                sending = 0;
                send_progress = 0.0F;
                status_hint = unreadable_body_hint(paths[i]);
                hint_is_error = true;
                ui->page = static_cast<std::uint32_t>(issue_page::create_issue);
            }
            request_redraw();
            return false;
        }
    }
    return true;
}

}  // namespace issue_reporter
