#pragma once

#include <cstdint>
#include <span>
#include <string>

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

// Opens a watch on the folder's file names, not its sub-tree. invalid_change_handle() when the
// folder cannot be watched (missing, not a folder, out of watches).
change_handle open_change_notification(const std::string& folder);

// Whether the handle still watches the folder at that path: false once the watched folder was
// deleted (seen when a re-arm takes its last events), or when the path now names another folder
// (the watched one was moved away and another made in its place) or none.
bool change_notification_watches(change_handle handle, const std::string& folder);

// Clears what the last wait saw on this handle, so that the handle is signalled again only by
// changes the caller has not been told about. Changes that came after that wait stay pending.
bool rearm_change_notification(change_handle handle);

// Waits until one of the handles is signalled, at most the time-out. Returns the index of the
// first signalled handle, wait_timed_out or wait_failed.
std::uint32_t wait_for_change_notifications(std::span<const change_handle> handles,
                                            std::uint32_t timeout_ms);

// The descriptor that becomes readable when the handle is signalled, for a wait elsewhere; -1 for a
// null or invalid handle. A change stays readable until a re-arm takes it.
int change_notification_descriptor(change_handle handle);

// Closes the watch. The handle must not be null or invalid.
void close_change_notification(change_handle handle);

}  // namespace issue_reporter::platform
