#pragma once

#include "screens/texture_budget.h"
#include "state/records.h"

#include <cstdint>

namespace issue_reporter {

// The attachments' pictures as textures, kept within a texture_budget. UI thread only, which holds
// the GL context; the caller holds state_mutex, as for any item of the list.

// Loads the item's picture unless it is loaded, and counts it as shown just now. A failure leaves the
// item unloaded, so that the next attempt reads the file again. True when the item has its picture.
bool load_picture(attachment_item& item);

// Deletes the textures that items let go of, then releases the least recently shown pictures over
// the budget, never the selected item's; their items go back to never loaded.
void keep_textures_within_budget();

// Forgets every texture without deleting any, for a GL context that went away with them, and counts
// anew against a budget of that many bytes.
void forget_picture_textures(std::uint64_t budget_bytes = texture_budget::default_bytes);

}  // namespace issue_reporter
