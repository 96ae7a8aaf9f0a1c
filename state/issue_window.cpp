/*
 * Constructs the window on the image editor page and answers, under state_mutex, whether a send is
 * underway.
 */
#include "state/issue_window.h"

#include "state/shared_state.h"

#include <mutex>

namespace issue_reporter {

issue_window::issue_window() : page(static_cast<std::uint32_t>(issue_page::edit_image)) {}

bool issue_window::send_running() const {
    std::lock_guard<std::mutex> lock(state_mutex);
    return sending == 1 || page == static_cast<std::uint32_t>(issue_page::sending);
}

}  // namespace issue_reporter
