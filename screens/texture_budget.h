#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace issue_reporter {

// Which picture textures stay in memory in a program kept open all day. The picture on show (the
// selected item's) always stays. The others stay while every kept texture together, width x height x
// 4 bytes each, fits in the budget; once it is passed, the least recently shown go first, until the
// rest fits or only the one on show is left. A texture released here is loaded again when it is
// shown or sent. The memory of released textures is handed back to the system each time they add up
// to a quarter of the budget: kept, it would stay resident beside the pictures still shown; handed
// back at every release, the next picture would have to fault it all in again.
class texture_budget {
public:
    // 128 MiB: the last 36 pictures of 1280 x 720, 16 of full HD or 4 of 3840 x 2160 besides the one
    // on show; going back to one of them costs no decode.
    static constexpr std::uint64_t default_bytes = std::uint64_t{128} << 20;

    explicit texture_budget(std::uint64_t bytes = default_bytes) : budget_(bytes), give_back_step_(bytes / 4) {}

    // The texture was shown (or made to be shown or sent) just now: it is the most recent. Texture 0
    // is none and is not counted.
    void shown(std::uint32_t texture, int width, int height);

    // The texture was released for another reason: it is no longer counted.
    void forget(std::uint32_t texture);

    // The textures to release now, least recently shown first, keeping `on_show` whatever its size
    // (0 when nothing is on show). They are no longer counted.
    std::vector<std::uint32_t> over_budget(std::uint32_t on_show);

    // What the counted textures hold together, in bytes.
    std::uint64_t kept_bytes() const { return kept_; }

    // True, once, when the textures released or forgotten since the last true add up to a quarter of
    // the budget: time to hand their memory back to the system.
    bool memory_to_give_back();

private:
    struct kept_texture {
        std::uint32_t texture;
        std::uint64_t bytes;
    };

    std::uint64_t budget_;
    std::uint64_t give_back_step_;
    std::uint64_t kept_ = 0;
    std::uint64_t released_ = 0;  // since memory was last handed back
    std::list<kept_texture> by_recency_;  // most recently shown first
    std::unordered_map<std::uint32_t, std::list<kept_texture>::iterator> places_;
};

}  // namespace issue_reporter
