#include "screens/picture_textures.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include <mutex>

namespace issue_reporter {

void issue_window::draw(const ImGuiViewport* viewport, GLFWwindow* window, app_options* options, font_set* fonts) {
    std::uint32_t current = 0;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        current = page;
        // Once a frame, where the GL context is: pictures that left the list or moved are deleted.
        keep_textures_within_budget();
    }
    // The page locks what it shares itself: the dispatcher holds nothing while a page draws.
    switch (current) {
    case static_cast<std::uint32_t>(issue_page::edit_image):
        draw_edit_image_page(viewport, window, options, fonts);
        break;
    case static_cast<std::uint32_t>(issue_page::create_issue):
        draw_create_issue_page(viewport, window, options, fonts);
        break;
    case static_cast<std::uint32_t>(issue_page::sending):
        draw_sending_page(viewport, fonts);
        break;
    case static_cast<std::uint32_t>(issue_page::issue_created):
        draw_issue_created_page(viewport, window, fonts);
        break;
    default:
        break;  // no such page: nothing is drawn
    }
}

}  // namespace issue_reporter
