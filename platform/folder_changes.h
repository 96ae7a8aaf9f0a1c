#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace issue_reporter::platform {

// Stands in for the change-notification handles of FindFirstChangeNotification: a handle becomes
// signalled when a file name in one folder changes (created, deleted, moved in or out). Changes in
// sub-folders and changes of file contents are not reported.
struct folder_change_watch;
using change_handle = folder_change_watch*;

// What open_change_notification returns when the watch cannot be opened. The null handle means
// "not opened".
change_handle invalid_change_handle();

// Results of wait_for_change_notifications besides the index of a signalled handle.
inline constexpr std::uint32_t wait_timed_out = 0x102;
inline constexpr std::uint32_t wait_failed = 0xFFFFFFFF;

// One change a watch saw.
struct folder_change {
    std::string_view name;  // the entry whose name changed; empty when the change is not about one entry
    bool folder = false;    // that entry is a folder
    // Not about one entry: the watched folder itself was deleted or moved, or the system dropped
    // changes because too many came at once. Any name may have changed.
    bool any_name = false;
};

// Which changes signal a handle; the others are taken and forgotten. Runs on the waiting thread.
using change_filter = std::function<bool(const folder_change&)>;

// Opens a watch on the folder's file names, not its sub-tree; with a filter, only the changes it
// accepts signal the handle. invalid_change_handle() when the folder cannot be watched (missing,
// not a folder, out of watches).
change_handle open_change_notification(const std::string& folder, change_filter signalling = {});

// Opens a watch of the way to a path: each folder passed through on the way, from "/" or, for a
// relative path, from the working folder, and through the targets of symbolic links, is watched for
// the name of the next step only. It is signalled when an entry on the way (a folder above, a link)
// is created, deleted, moved, replaced or re-pointed, or, where the way stops at a missing name, when
// that name comes: the path may lead elsewhere now, and the way must be opened anew to follow it.
// What happens inside the folder the path leads to is none of its business. invalid_change_handle()
// when it cannot be opened. `shortfall`, when given, is left empty when all of the way there is is
// watched, and otherwise says why not (a folder on it that cannot be watched, such as when the
// system's limit of watches is reached): the way beyond that folder is not watched, or none of it
// when no handle could be opened.
change_handle open_way_change_notification(const std::string& path, std::string* shortfall = nullptr);

// Whether the handle still watches the folder at that path: false once the watched folder was
// deleted (seen when a wait takes its last events), or when the path now names another folder
// (the watched one was moved away and another made in its place) or none.
bool change_notification_watches(change_handle handle, const std::string& folder);

// Clears what the last wait reported on this handle, so that the handle is signalled again only by
// changes the caller has not been told about. Changes that came after that wait stay pending.
bool rearm_change_notification(change_handle handle);

// Whether the handle is signalled: the last wait may have found more than the first one it names.
bool change_notification_signalled(change_handle handle);

// Waits until one of the handles is signalled, at most the time-out. Returns the index of the
// first signalled handle, wait_timed_out or wait_failed. Changes that signal nothing are taken
// here and cost no more than reading them.
std::uint32_t wait_for_change_notifications(std::span<const change_handle> handles,
                                            std::uint32_t timeout_ms);

// The descriptor that becomes readable when the handle sees a change, for a wait elsewhere (which
// then calls wait_for_change_notifications to learn whether it signals); -1 for a null or invalid
// handle.
int change_notification_descriptor(change_handle handle);

// Closes the watch. The handle must not be null or invalid.
void close_change_notification(change_handle handle);

}  // namespace issue_reporter::platform
