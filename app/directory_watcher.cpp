#include "app/directory_watcher.h"

#include <filesystem>
#include <stdexcept>

namespace issue_reporter {

namespace {

// The folder, one separator and the name. A backslash is part of a name here, not a separator.
std::string sub_folder(std::string folder, const char* name) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder + name;
}

platform::change_handle open_watch(const std::string& path) {
    const platform::change_handle handle = platform::open_change_notification(path);
    if (handle == platform::invalid_change_handle()) {
        throw std::runtime_error("FindFirstChangeNotification function failed.");
    }
    if (handle == nullptr) {
        throw std::runtime_error("FindFirstChangeNotification resulted in NULL.");
    }
    return handle;
}

void create_if_missing(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path);
    }
}

}  // namespace

directory_watcher::directory_watcher(const std::string& folder)
    : folder(folder), temp_folder(sub_folder(folder, "temp")), sent_folder(sub_folder(folder, "sent")) {}

directory_watcher::~directory_watcher() {
    for (platform::change_handle handle : handles) {
        if (handle != nullptr && handle != platform::invalid_change_handle()) {
            platform::close_change_notification(handle);
        }
    }
}

bool directory_watcher::start() {
    // A plain file of that name passes here and fails to be watched below.
    if (!std::filesystem::exists(folder)) {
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

bool directory_watcher::poll() {
    if (!started) {
        return false;
    }
    for (platform::change_handle handle : handles) {
        platform::rearm_change_notification(handle);
    }
    // The re-arm has just taken the events of the change reported last time, among them the end
    // of a watch whose folder was deleted.
    bool rewatched = reported_change_ && rewatch_sub_folders();
    last_wait_result = platform::wait_for_change_notifications(handles, 1);
    // A failed wait reports nothing: answering true would mean a rescan in every frame.
    reported_change_ = last_wait_result < handles.size();
    if (reported_change_ && !rewatched) {
        rewatched = rewatch_sub_folders();
    }
    return reported_change_ || rewatched;
}

std::vector<int> directory_watcher::descriptors() const {
    std::vector<int> result;
    for (platform::change_handle handle : handles) {
        const int descriptor = platform::change_notification_descriptor(handle);
        if (descriptor >= 0) {
            result.push_back(descriptor);
        }
    }
    return result;
}

bool directory_watcher::rewatch_sub_folders() {
    bool opened = false;
    for (std::size_t slot = 1; slot < handles.size(); ++slot) {
        const std::string& path = slot == 1 ? temp_folder : sent_folder;
        platform::change_handle& handle = handles[slot];
        if (handle != nullptr && platform::change_notification_watches(handle, path)) {
            continue;
        }
        // Removed, or moved away and perhaps made again: watch whatever folder has that name now.
        if (handle != nullptr) {
            platform::close_change_notification(handle);
            handle = nullptr;
        }
        const platform::change_handle fresh = platform::open_change_notification(path);
        if (fresh != platform::invalid_change_handle()) {
            handle = fresh;
            opened = true;
        }
    }
    // Captures made in a new folder before its watch was open are found by the rescan this asks for.
    return opened;
}

}  // namespace issue_reporter
