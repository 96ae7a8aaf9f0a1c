#include "app/directory_watcher.h"

#include "state/capture_change_filter.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace issue_reporter {

namespace fs = std::filesystem;

namespace {

// The folder, one separator and the name. A backslash is part of a name here, not a separator.
std::string sub_folder(std::string folder, const char* name) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder + name;
}

bool opened(platform::change_handle handle) {
    return handle != nullptr && handle != platform::invalid_change_handle();
}

// A watch of one of the three folders: only changes that can alter the list signal it.
platform::change_handle open_capture_watch(const std::string& path) {
    return platform::open_change_notification(
        path, [](const platform::folder_change& change) { return capture_change_filter{}.can_alter_the_list(change); });
}

platform::change_handle open_watch(const std::string& path) {
    const platform::change_handle handle = open_capture_watch(path);
    if (handle == platform::invalid_change_handle()) {
        throw std::runtime_error("FindFirstChangeNotification function failed.");
    }
    if (handle == nullptr) {
        throw std::runtime_error("FindFirstChangeNotification resulted in NULL.");
    }
    return handle;
}

void create_if_missing(const std::string& path) {
    if (!fs::exists(path)) {
        fs::create_directories(path);
    }
}

void close_watch(platform::change_handle& handle) {
    if (opened(handle)) {
        platform::close_change_notification(handle);
    }
    handle = nullptr;
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The folder above; "." above a relative name of one part.
fs::path folder_above(const fs::path& path) {
    const fs::path above = path.parent_path();
    return above.empty() ? fs::path(".") : above;
}

}  // namespace

directory_watcher::directory_watcher(const std::string& folder)
    : folder(folder), temp_folder(sub_folder(folder, "temp")), sent_folder(sub_folder(folder, "sent")) {}

directory_watcher::~directory_watcher() {
    for (platform::change_handle& handle : handles) {
        close_watch(handle);
    }
    close_watch(way_back_);
}

bool directory_watcher::start() {
    // A plain file of that name passes here and fails to be watched below.
    if (!fs::exists(folder)) {
        throw std::runtime_error("Directory does not exist.");
    }
    handles[0] = open_watch(folder);
    create_if_missing(temp_folder);
    handles[1] = open_watch(temp_folder);
    create_if_missing(sent_folder);
    handles[2] = open_watch(sent_folder);
    started = true;
    return true;
}

bool directory_watcher::poll(std::uint32_t wait_ms) {
    if (!started) {
        return false;
    }
    const std::array<platform::change_handle, 4> watched = {handles[0], handles[1], handles[2], way_back_};
    for (platform::change_handle handle : watched) {
        platform::rearm_change_notification(handle);
    }
    last_wait_result = platform::wait_for_change_notifications(watched, wait_ms);
    // A failed wait reports nothing: answering true would mean a rescan after every look.
    if (last_wait_result >= watched.size()) {
        return false;
    }
    const bool changed = last_wait_result < handles.size();
    // Whatever signalled may be a folder that went or came back.
    const bool rewatched = rewatch();
    return changed || rewatched;
}

std::vector<int> directory_watcher::descriptors() const {
    std::vector<int> result;
    for (platform::change_handle handle : {handles[0], handles[1], handles[2], way_back_}) {
        const int descriptor = platform::change_notification_descriptor(handle);
        if (descriptor >= 0) {
            result.push_back(descriptor);
        }
    }
    return result;
}

bool directory_watcher::rewatch() {
    const bool folder_opened = rewatch_folder();
    const bool sub_folder_opened = handles[0] != nullptr && rewatch_sub_folders();
    // Captures made in a new folder before its watch was open are found by the rescan this asks for.
    return folder_opened || sub_folder_opened;
}

bool directory_watcher::rewatch_folder() {
    if (handles[0] != nullptr && platform::change_notification_watches(handles[0], folder)) {
        return false;
    }
    // Removed, or moved away and perhaps made again: watch whatever folder has that name now, or
    // the way back to it. Each round goes one folder further down; the bound only guards against a
    // file system that keeps changing under the walk.
    close_watch(handles[0]);
    for (int round = 0; round < 256; ++round) {
        const platform::change_handle fresh = open_capture_watch(folder);
        if (opened(fresh)) {
            handles[0] = fresh;
            close_watch(way_back_);
            return true;
        }
        if (!watch_way_back()) {
            return false;
        }
    }
    return false;
}

bool directory_watcher::rewatch_sub_folders() {
    bool any_opened = false;
    for (std::size_t slot = 1; slot < handles.size(); ++slot) {
        const std::string& path = slot == 1 ? temp_folder : sent_folder;
        platform::change_handle& handle = handles[slot];
        if (handle != nullptr && platform::change_notification_watches(handle, path)) {
            continue;
        }
        close_watch(handle);
        const platform::change_handle fresh = open_capture_watch(path);
        if (opened(fresh)) {
            handle = fresh;
            any_opened = true;
        }
    }
    return any_opened;
}

bool directory_watcher::watch_way_back() {
    // Trailing separators name no folder of their own.
    std::string missing = folder;
    while (missing.size() > 1 && missing.back() == '/') {
        missing.pop_back();
    }
    fs::path below(missing);
    fs::path above = folder_above(below);
    while (!is_folder(above)) {
        if (above == below) {
            return false;  // nothing above exists: nothing to wait on
        }
        below = above;
        above = folder_above(below);
    }
    if (way_back_ != nullptr && way_back_folder_ == above.string() &&
        platform::change_notification_watches(way_back_, way_back_folder_)) {
        return false;
    }
    close_watch(way_back_);
    const std::string name = below.filename().string();
    const auto on_the_way = [name](const platform::folder_change& change) {
        return change.any_name || change.name == name;
    };
    const platform::change_handle fresh = platform::open_change_notification(above.string(), on_the_way);
    if (!opened(fresh)) {
        return false;  // a folder that cannot be watched: the capture folder stays unwatched
    }
    way_back_ = fresh;
    way_back_folder_ = above.string();
    // It may have come back before the watch was in place.
    return is_folder(below);
}

}  // namespace issue_reporter
