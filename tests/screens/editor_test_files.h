#pragma once

#include "screens/annotation_canvas.h"
#include "screens/edit_image_page.h"
#include "state/shared_state.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_folder.h"

#include <stb_image_write.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Real capture files in a temporary folder, merged into the attachment list in a chosen order, and
// the editor's own values back at their start-up state.
namespace editor_test {

// A w by h PNG of one colour.
inline std::filesystem::path write_png(const test_support::temp_folder& folder, const std::string& relative, int width,
                                       int height, std::uint8_t red = 40, std::uint8_t green = 90,
                                       std::uint8_t blue = 160) {
    const std::filesystem::path path = folder.write(relative);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {red, green, blue, 255});
    }
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
    return path;
}

inline void reset_editor_values() {
    using namespace issue_reporter;
    all_items_included = true;
    show_sent_items = false;
    current_tool = annotation_kind::arrow;
    canvas_dragging = false;
    drag_start = ImVec2(0.0F, 0.0F);
    drag_end = ImVec2(0.0F, 0.0F);
    text_popup_pending = false;
    text_popup_position = ImVec2(0.0F, 0.0F);
    pending_text_annotation = annotation{};
    annotation_text_buffer.fill('\0');
}

// Reads shared values the way the pages do: under the lock.
template <typename Read>
auto locked(Read read) {
    std::lock_guard<std::mutex> lock(issue_reporter::state_mutex);
    return read();
}

inline issue_reporter::attachment_item item(std::size_t index) {
    return locked([&] { return issue_reporter::attachments.at(index); });
}

}  // namespace editor_test
