#include "platform/folder_changes.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace issue_reporter::platform {

// One inotify instance per folder, so that a wait can tell the folders apart.
struct folder_change_watch {
    int descriptor = -1;
    // Bytes of events that the last wait found queued: what the caller has been told about.
    std::size_t seen_bytes = 0;
    // The folder watched, as it was when the watch was opened.
    dev_t device = 0;
    ino_t inode = 0;
    // The folder was deleted (or its file system went away): the watch reports nothing any more.
    bool removed = false;
};

namespace {

constexpr std::uint32_t file_name_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

bool usable(change_handle handle) {
    return handle != nullptr && handle != invalid_change_handle();
}

// The kernel ends a watch whose folder is deleted with IN_IGNORED.
void note_removal(folder_change_watch& watch, const char* events, std::size_t size) {
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event{};
        std::memcpy(&event, events + at, sizeof(event));
        if ((event.mask & (IN_IGNORED | IN_UNMOUNT)) != 0) {
            watch.removed = true;
        }
        at += sizeof(inotify_event) + event.len;
    }
}

}  // namespace

change_handle invalid_change_handle() {
    return reinterpret_cast<change_handle>(~std::uintptr_t{0});
}

change_handle open_change_notification(const std::string& folder) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        return invalid_change_handle();
    }
    // IN_ONLYDIR: a plain file of that name is no folder to watch.
    if (inotify_add_watch(descriptor, folder.c_str(), file_name_changes | IN_ONLYDIR) < 0) {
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
    return new folder_change_watch{descriptor, 0, status.st_dev, status.st_ino, false};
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
    // Reads exactly the events the last wait saw; inotify hands out whole events in queue order,
    // so later ones stay queued and signal the next wait.
    std::array<char, 64 * 1024> buffer{};
    bool ok = true;
    while (handle->seen_bytes > 0) {
        const std::size_t wanted = std::min(handle->seen_bytes, buffer.size());
        const ssize_t got = read(handle->descriptor, buffer.data(), wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0 || errno == EAGAIN;
            break;
        }
        note_removal(*handle, buffer.data(), static_cast<std::size_t>(got));
        handle->seen_bytes -= static_cast<std::size_t>(got);
    }
    handle->seen_bytes = 0;
    return ok;
}

std::uint32_t wait_for_change_notifications(std::span<const change_handle> handles,
                                            std::uint32_t timeout_ms) {
    std::vector<pollfd> watched;
    watched.reserve(handles.size());
    for (change_handle handle : handles) {
        // poll skips negative descriptors, which keeps the indexes lined up.
        watched.push_back({usable(handle) ? handle->descriptor : -1, POLLIN, 0});
    }
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(timeout_ms));
    if (ready < 0) {
        // A signal cut the wait short: nothing was seen, and whatever is queued stays for the next.
        return errno == EINTR ? wait_timed_out : wait_failed;
    }
    if (ready == 0) {
        return wait_timed_out;
    }
    std::uint32_t first = wait_failed;
    for (std::size_t index = 0; index < watched.size(); ++index) {
        if ((watched[index].revents & POLLIN) == 0) {
            continue;
        }
        int queued = 0;
        if (ioctl(watched[index].fd, FIONREAD, &queued) == 0 && queued > 0) {
            handles[index]->seen_bytes = static_cast<std::size_t>(queued);
        }
        if (first == wait_failed) {
            first = static_cast<std::uint32_t>(index);
        }
    }
    return first;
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
