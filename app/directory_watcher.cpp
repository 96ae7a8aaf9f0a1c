#include "app/directory_watcher.h"

#include "app/console_text.h"
#include "state/capture_change_filter.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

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

// What a start-up failure adds to its text: the folder it concerns as it was given, so that the
// tester sees which one was taken (a relative one is read from where the program started).
std::string naming_the_capture_folder(const std::string& folder) {
    return " The capture folder given with -D is \"" + printable(folder) + "\".";
}

std::string naming_the_sub_folder(const std::string& path) {
    return " The folder \"" + printable(path) + "\" cannot be watched.";
}

platform::change_handle open_watch(const std::string& path, const std::string& named_as) {
    const platform::change_handle handle = open_capture_watch(path);
    if (handle == platform::invalid_change_handle()) {
        throw std::runtime_error("FindFirstChangeNotification function failed." + named_as);
    }
    if (handle == nullptr) {
        throw std::runtime_error("FindFirstChangeNotification resulted in NULL." + named_as);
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

}  // namespace

directory_watcher::directory_watcher(const std::string& folder)
    : folder(folder), temp_folder(sub_folder(folder, "temp")), sent_folder(sub_folder(folder, "sent")) {}

directory_watcher::~directory_watcher() {
    for (platform::change_handle& handle : handles) {
        close_watch(handle);
    }
    close_watch(way_);
}

bool directory_watcher::start() {
    // A plain file of that name passes here and fails to be watched below.
    if (!fs::exists(folder)) {
        throw std::runtime_error("Directory does not exist." + naming_the_capture_folder(folder));
    }
    // The folders first: where watches run short, the way is what goes without.
    handles[0] = open_watch(folder, naming_the_capture_folder(folder));
    create_if_missing(temp_folder);
    handles[1] = open_watch(temp_folder, naming_the_sub_folder(temp_folder));
    create_if_missing(sent_folder);
    handles[2] = open_watch(sent_folder, naming_the_sub_folder(sent_folder));
    rewatch_way();
    // The way may have changed before its watch was open.
    rewatch();
    started = true;
    return true;
}

bool directory_watcher::poll(std::uint32_t wait_ms) {
    if (!started) {
        return false;
    }
    const bool way_changed = std::exchange(way_changed_, false);
    const std::array<platform::change_handle, 4> watched = {handles[0], handles[1], handles[2], way_};
    for (platform::change_handle handle : watched) {
        platform::rearm_change_notification(handle);
    }
    last_wait_result = platform::wait_for_change_notifications(watched, way_changed ? 0 : wait_ms);
    const bool signalled = last_wait_result < watched.size();
    // A failed wait reports nothing: answering true would mean a rescan after every look.
    if (!signalled && !way_changed) {
        return false;
    }
    const bool changed = last_wait_result < handles.size();
    // The wait names the first signalled watch only; the way may have changed beside a folder. A way
    // that came short is tried again with any change.
    if (way_changed || platform::change_notification_signalled(way_) || way_short_) {
        return follow_path() || changed;
    }
    // Whatever signalled may be a folder that went or came back.
    return rewatch() || changed;
}

bool directory_watcher::read_the_way() {
    if (!started || !opened(way_)) {
        return way_changed_;
    }
    const std::array<platform::change_handle, 1> way = {way_};
    platform::wait_for_change_notifications(way, 0);
    way_changed_ = way_changed_ || platform::change_notification_signalled(way_);
    platform::rearm_change_notification(way_);
    return way_changed_;
}

bool directory_watcher::follow_path() {
    if (!started) {
        return false;
    }
    // What the way's watch read before is seen by the walk that opens it anew.
    way_changed_ = false;
    rewatch_way();
    return rewatch();
}

std::vector<int> directory_watcher::descriptors() const {
    std::vector<int> result = folder_descriptors();
    const int way = platform::change_notification_descriptor(way_);
    if (way >= 0) {
        result.push_back(way);
    }
    return result;
}

std::vector<int> directory_watcher::folder_descriptors() const {
    std::vector<int> result;
    for (platform::change_handle handle : handles) {
        const int descriptor = platform::change_notification_descriptor(handle);
        if (descriptor >= 0) {
            result.push_back(descriptor);
        }
    }
    return result;
}

void directory_watcher::rewatch_way() {
    // The new way is watched before the old one goes, so that no change falls between the two. One
    // that came short does not replace a whole one, which still sees the way up to where it changed
    // (and so the next change there), and is closed at once, so that its watches are free again.
    std::string shortfall;
    platform::change_handle fresh = platform::open_way_change_notification(folder, &shortfall);
    const bool whole = opened(fresh) && shortfall.empty();
    if (whole || !way_whole_) {
        if (opened(fresh)) {
            close_watch(way_);
            way_ = fresh;
            way_whole_ = whole;
        }
    } else {
        close_watch(fresh);
    }
    way_short_ = !whole;
    if (whole) {
        shortfall_told_ = false;
    } else {
        tell_shortfall(shortfall);
    }
}

void directory_watcher::tell_shortfall(const std::string& shortfall) {
    if (shortfall_told_) {
        return;
    }
    shortfall_told_ = true;
    std::cerr << "The way to the capture folder cannot be fully watched: " + shortfall +
                     ". A change on it may go unseen until the captures change or the program is started "
                     "again.\n";
}

bool directory_watcher::rewatch() {
    // A path that leads to no folder stays unwatched until one comes: the way tells of the capture
    // folder's, the capture folder's watch of temp's and sent's. Captures made in a new folder
    // before its watch was open are found by the rescan this asks for.
    bool any_opened = false;
    for (std::size_t slot = 0; slot < handles.size(); ++slot) {
        const std::string& path = slot == 0 ? folder : slot == 1 ? temp_folder : sent_folder;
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

}  // namespace issue_reporter
