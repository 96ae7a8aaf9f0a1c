#pragma once

#include "platform/folder_changes.h"

namespace issue_reporter {

// Which changes in a watched folder can alter the attachment list, so that only they cost a rescan.
// The scan lists the files whose names have a capture extension, in any letter case, and walks every
// folder beneath the capture folder. So a change can alter the list when its name has a capture
// extension (a capture made, removed or renamed: an item follows its file by name), when it is a
// folder (one moved in may hold captures, one removed may hold a file an item follows), or when the
// watch cannot tell which names changed (the folder itself went, or the system dropped changes).
// Anything else, such as a game's temporary and settings files, cannot.
class capture_change_filter {
public:
    bool can_alter_the_list(const platform::folder_change& change) const;
};

}  // namespace issue_reporter
