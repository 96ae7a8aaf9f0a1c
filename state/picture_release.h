#pragma once

#include "state/records.h"

#include <cstdint>
#include <vector>

namespace issue_reporter {

// Pictures that no item shows any more. Only the UI thread holds the GL context, so a texture that an
// item gives up elsewhere (the worker empties the list after a send; a merge follows a file to its new
// folder, where it is read again) waits here until the UI thread deletes it in its next frame. Shared
// like the list: use under state_mutex.

// The item goes back to never loaded: no texture, no size and no source file; its annotations stay.
void forget_picture(attachment_item& item);

// As forget_picture, with the item's texture put aside for the UI thread to delete.
void let_go_of_picture(attachment_item& item);

// The textures let go of since the last call, for the UI thread to delete.
std::vector<std::uint32_t> take_textures_let_go();

}  // namespace issue_reporter
