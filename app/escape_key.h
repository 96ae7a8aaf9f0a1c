#pragma once

#include "screens/escape_popups.h"

#include <optional>

namespace issue_reporter {

// What Escape does. Let go, it closes the window, unless a pop-up was open when it went down: then
// that pop-up alone closes, and letting go closes nothing. Keys come in while events are polled,
// before the GUI's frame sees them, so the pop-up is chosen when the key goes down and closed once
// the next frame has begun; the choice holds until the key comes up, since the pop-up is gone by
// then.
class escape_key {
public:
    // Escape went down while `popup` was on top (of kind none when nothing was open).
    void went_down(const open_popup& popup) {
        closes_popup_ = popup.which != open_popup::kind::none;
        popup_to_close_ = closes_popup_ ? std::optional<open_popup>(popup) : std::nullopt;
    }

    // Escape came up: whether the window closes.
    bool came_up() {
        const bool closes_window = !closes_popup_;
        closes_popup_ = false;
        return closes_window;
    }

    // The pop-up that the frame just begun closes, given once.
    std::optional<open_popup> popup_to_close() {
        std::optional<open_popup> popup = popup_to_close_;
        popup_to_close_.reset();
        return popup;
    }

private:
    bool closes_popup_ = false;
    std::optional<open_popup> popup_to_close_;
};

}  // namespace issue_reporter
