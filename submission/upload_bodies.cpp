/*
 * Prepares the upload bodies for a send. check_file_bodies runs before anything reaches the
 * service: each path without a given stream is opened, and a ".png" must also pass the screenshot
 * header check. The first that fails puts the window back on the create-issue page with an error
 * hint and returns false. open_upload_body then makes each body when its upload starts, pairing it
 * with the file identity that later decides whether the file moves to "sent".
 */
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

bool is_screenshot(const std::filesystem::path& path) { return has_extension(path, {".png"}); }

}  // namespace

std::string unreadable_body_line(const std::filesystem::path& path) {
    return "Cannot prepare " + shown_name(path) + " for sending.\n";
}

std::string unreadable_body_hint(const std::filesystem::path& path) {
    return "Cannot read " + shown_name(path) + ". Please uninclude it or try again.";
}

bool check_file_bodies(issue_window* ui, const std::vector<std::filesystem::path>& paths,
                       const std::vector<std::shared_ptr<stream_utils::default_underlying_stream>>& streams) {
    // Paths and streams are paired by index; entries beyond the shorter list are not checked.
    for (std::size_t i = 0; i < streams.size() && i < paths.size(); ++i) {
        if (streams[i]) {
            continue;
        }
        // The file is opened only to test it and is closed again at the end of the iteration.
        const std::optional<platform::opened_file> opened = platform::open_regular_file(paths[i]);
        if (opened && (!is_screenshot(paths[i]) || stream_utils::screenshot_header_allowed(*opened))) {
            continue;
        }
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
    return true;
}

upload_body open_upload_body(const std::filesystem::path& path,
                             const std::shared_ptr<stream_utils::default_underlying_stream>& given) {
    // A drawn picture is encoded only now, and its identity comes from the picture's own source.
    if (const auto* drawn = dynamic_cast<const stream_utils::unencoded_picture_body*>(given.get())) {
        return {drawn->encode(), drawn->source()};
    }
    if (given) {
        // Made from the file before the send; the file as it is now stands for it.
        return {given, platform::regular_file_identity(path)};
    }
    std::optional<platform::opened_file> opened = platform::open_regular_file(path);
    // A file that cannot be opened gives a body with no stream, which the caller reports as
    // unreadable.
    if (!opened) {
        return {};
    }
    upload_body body{nullptr, opened->identity};
    // Screenshots are flattened; any other file is streamed as it is.
    body.stream = is_screenshot(path) ? stream_utils::flattened_screenshot_body(std::move(*opened))
                                      : std::make_shared<stream_utils::file_upload_stream>(std::move(*opened));
    return body;
}

}  // namespace issue_reporter
