/*
 * Ties the attachments' GL textures to one texture_budget. load_picture reads a picture into a
 * texture and marks it as just shown. keep_textures_within_budget deletes the textures items gave
 * up, evicts the least recently shown ones beyond the budget, and now and then hands freed memory
 * back to the system. forget_picture_textures starts the count over.
 */
#include "screens/picture_textures.h"

#include "platform/freed_memory.h"
#include "screens/image_texture.h"
#include "state/picture_release.h"
#include "state/shared_state.h"

#include <glad/gl.h>

#include <algorithm>
#include <vector>

namespace issue_reporter {

namespace {

// Guarded by state_mutex like the items whose textures it counts.
texture_budget& budget() {
    // A function-local static, built with default_bytes on first use.
    static texture_budget pictures;
    return pictures;
}

void delete_textures(const std::vector<std::uint32_t>& textures) {
    if (!textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
}

std::uint32_t texture_on_show() {
    // A missing or out-of-range selection gives 0, which over_budget treats as nothing on show,
    // since texture 0 is never counted.
    if (selected_item < 0 || static_cast<std::size_t>(selected_item) >= attachments.size()) {
        return 0;
    }
    return attachments[static_cast<std::size_t>(selected_item)].texture;
}

}  // namespace

bool load_picture(attachment_item& item) {
    if (!item.texture_loaded) {
        if (item.texture != 0) {
            // Reached when the item has a texture name but is marked unloaded, so the old name is
            // handed off before a new one is made.
            let_go_of_picture(item);  // a texture of an earlier file is never drawn again
        }
        platform::file_identity source;
        if (!load_texture_from_file(item.path.c_str(), &item.texture, &item.width, &item.height, &source)) {
            // texture_loaded stays false here, so the next call reads the file again.
            return false;
        }
        item.texture_loaded = true;
        item.picture_source = source;
    }
    // This runs on every call, including for a picture that is already loaded, which moves it to
    // the front of the recency order.
    budget().shown(item.texture, item.width, item.height);
    return true;
}

void keep_textures_within_budget() {
    // Textures are forgotten by the budget before deletion so that their bytes no longer count
    // against it.
    const std::vector<std::uint32_t> let_go = take_textures_let_go();
    for (const std::uint32_t texture : let_go) {
        budget().forget(texture);
    }
    delete_textures(let_go);

    std::vector<std::uint32_t> released = budget().over_budget(texture_on_show());
    if (!released.empty()) {
        // Sorting lets binary_search find each item's texture among the released ones.
        std::sort(released.begin(), released.end());
        for (attachment_item& item : attachments) {
            if (item.texture != 0 && std::binary_search(released.begin(), released.end(), item.texture)) {
                forget_picture(item);
            }
        }
        delete_textures(released);
    }

    // The driver keeps a texture's pixels in this process: freed, they would stay resident.
    if (budget().memory_to_give_back()) {
        platform::return_freed_memory();
    }
}

void forget_picture_textures(std::uint64_t budget_bytes) {
    // The pending list is only emptied, because those names belong to a context that is gone;
    // assigning a new budget resets every count.
    take_textures_let_go();
    budget() = texture_budget(budget_bytes);
}

}  // namespace issue_reporter
