#include "platform/folder_changes.h"

#include "platform/linux/watched_way.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace issue_reporter::platform {

// One inotify instance per folder, so that a wait can tell the folders apart; one for a whole way.
struct folder_change_watch {
    int descriptor = -1;
    change_filter signalling;  // empty: every change signals
    // A watch of a way: only changes of its steps' names signal, and those that may be of any name.
    std::optional<way_steps> way;
    // A signalling change was taken from the descriptor since the last re-arm. Changes still queued
    // in the descriptor are not taken: a re-arm leaves them for the next wait.
    bool signalled = false;
    // The folder watched, as it was when the watch was opened.
    dev_t device = 0;
    ino_t inode = 0;
    // The folder was deleted (or its file system went away): the watch reports nothing any more.
    bool removed = false;
};

namespace {

constexpr std::uint32_t file_name_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder's own end: it is gone from its path, and whoever watches it must look again.
constexpr std::uint32_t own_changes = IN_DELETE_SELF | IN_MOVE_SELF;

bool usable(change_handle handle) {
    return handle != nullptr && handle != invalid_change_handle();
}

folder_change change_of(const inotify_event& event, const char* name) {
    // The kernel ends a watch whose folder is deleted with IN_IGNORED, and a full queue with
    // IN_Q_OVERFLOW.
    if ((event.mask & (own_changes | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW)) != 0) {
        return {{}, false, true};
    }
    // The name is padded with zero bytes to its slot's length.
    return {std::string_view(name, strnlen(name, event.len)), (event.mask & IN_ISDIR) != 0, false};
}

bool on_the_way(const way_steps& way, int folder, const folder_change& change) {
    if (change.any_name) {
        return true;
    }
    const auto steps = way.find(folder);
    return steps != way.end() && std::find(steps->second.begin(), steps->second.end(), change.name) !=
                                     steps->second.end();
}

bool signals(const folder_change_watch& watch, const inotify_event& event, const char* name) {
    const folder_change change = change_of(event, name);
    if (watch.way) {
        return on_the_way(*watch.way, event.wd, change);
    }
    return !watch.signalling || watch.signalling(change);
}

// Reads the queued events and notes whether one of them signals. False when the read fails.
bool take_events(folder_change_watch& watch) {
    // Room for many events; whatever does not fit keeps the descriptor readable for the next look.
    alignas(inotify_event) char buffer[16 * 1024];
    constexpr std::size_t largest_event = sizeof(inotify_event) + NAME_MAX + 1;
    while (true) {
        const ssize_t got = read(watch.descriptor, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 || errno == EAGAIN;
        }
        bool signalling = false;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof(event));
            const char* name = buffer + at + sizeof(inotify_event);
            at += sizeof(inotify_event) + event.len;
            if ((event.mask & (IN_IGNORED | IN_UNMOUNT)) != 0) {
                watch.removed = true;
            }
            if (!signalling) {
                signalling = signals(watch, event, name);
            }
        }
        watch.signalled = watch.signalled || signalling;
        // A read that left room took all there was: asking again would cost a call to learn so.
        if (static_cast<std::size_t>(got) + largest_event <= sizeof(buffer)) {
            return true;
        }
    }
}

}  // namespace

change_handle invalid_change_handle() {
    return reinterpret_cast<change_handle>(~std::uintptr_t{0});
}

change_handle open_change_notification(const std::string& folder, change_filter signalling) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        return invalid_change_handle();
    }
    // IN_ONLYDIR: a plain file of that name is no folder to watch.
    if (inotify_add_watch(descriptor, folder.c_str(), file_name_changes | own_changes | IN_ONLYDIR) < 0) {
        close(descriptor);
        return invalid_change_handle();
    }
    // Taken after the watch is in place: a folder replaced before it would only be seen as a
    // folder watched from the start.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        close(descriptor);
        return invalid_change_handle();
    }
    auto* watch = new folder_change_watch{};
    watch->descriptor = descriptor;
    watch->signalling = std::move(signalling);
    watch->device = status.st_dev;
    watch->inode = status.st_ino;
    return watch;
}

change_handle open_way_change_notification(const std::string& path, std::string* shortfall) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        if (shortfall != nullptr) {
            *shortfall = watch_problem(errno, path);
        }
        return invalid_change_handle();
    }
    auto* watch = new folder_change_watch{};
    watch->descriptor = descriptor;
    // A folder's own end is its step's change in the folder above; the first folder's own name is
    // no step of the way.
    watched_way way = watch_the_way(descriptor, path, file_name_changes);
    watch->way = std::move(way.steps);
    if (shortfall != nullptr) {
        *shortfall = std::move(way.shortfall);
    }
    return watch;
}

bool change_notification_watches(change_handle handle, const std::string& folder) {
    if (!usable(handle) || handle->removed) {
        return false;
    }
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_dev == handle->device &&
           status.st_ino == handle->inode;
}

bool rearm_change_notification(change_handle handle) {
    if (!usable(handle)) {
        return false;
    }
    handle->signalled = false;
    return true;
}

bool change_notification_signalled(change_handle handle) { return usable(handle) && handle->signalled; }

std::uint32_t wait_for_change_notifications(std::span<const change_handle> handles,
                                            std::uint32_t timeout_ms) {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<pollfd> watched;
    watched.reserve(handles.size());
    for (change_handle handle : handles) {
        // poll skips negative descriptors, which keeps the indexes lined up.
        watched.push_back({usable(handle) ? handle->descriptor : -1, POLLIN, 0});
    }
    // The first look does not wait: a change taken earlier and not cleared still signals.
    int wait_ms = 0;
    while (true) {
        const int ready = ::poll(watched.data(), watched.size(), wait_ms);
        if (ready < 0) {
            // A signal cut the wait short: nothing was seen, and whatever is queued stays for the next.
            return errno == EINTR ? wait_timed_out : wait_failed;
        }
        for (std::size_t index = 0; index < watched.size(); ++index) {
            if ((watched[index].revents & (POLLERR | POLLNVAL)) != 0) {
                return wait_failed;
            }
            if ((watched[index].revents & POLLIN) != 0 && !take_events(*handles[index])) {
                return wait_failed;
            }
        }
        const auto signalled = std::find_if(handles.begin(), handles.end(),
                                            [](change_handle handle) { return usable(handle) && handle->signalled; });
        const std::uint32_t first =
            signalled == handles.end() ? wait_timed_out : static_cast<std::uint32_t>(signalled - handles.begin());
        const clock::duration left = deadline - clock::now();
        if (first != wait_timed_out || left <= clock::duration::zero()) {
            return first;
        }
        wait_ms = static_cast<int>(
            std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), INT_MAX));
    }
}

int change_notification_descriptor(change_handle handle) { return usable(handle) ? handle->descriptor : -1; }

void close_change_notification(change_handle handle) {
    if (!usable(handle)) {
        return;
    }
    close(handle->descriptor);
    delete handle;
}

}  // namespace issue_reporter::platform
