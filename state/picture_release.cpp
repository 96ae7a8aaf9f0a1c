/*
 * Collects GL texture ids that items give up in a function-local static vector until the UI thread
 * swaps them out with take_textures_let_go.
 */
#include "state/picture_release.h"

namespace issue_reporter {

namespace {

std::vector<std::uint32_t>& textures_let_go() {
    static std::vector<std::uint32_t> textures;
    return textures;
}

}  // namespace

void forget_picture(attachment_item& item) {
    item.texture = 0;
    item.texture_loaded = false;
    item.width = 0;
    item.height = 0;
    item.picture_source.reset();
}

void let_go_of_picture(attachment_item& item) {
    // Texture 0 means none is loaded, so nothing is queued for it.
    if (item.texture != 0) {
        textures_let_go().push_back(item.texture);
    }
    forget_picture(item);
}

std::vector<std::uint32_t> take_textures_let_go() {
    std::vector<std::uint32_t> taken;
    taken.swap(textures_let_go());
    return taken;
}

}  // namespace issue_reporter
