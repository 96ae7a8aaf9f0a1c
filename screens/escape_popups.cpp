/*
 * Lets Escape close the top pop-up instead of the window. Between frames, top_open_popup reads
 * which pop-up was last shown on top. Once the next frame has begun, close_popup acts on that
 * record.
 */
#include "screens/escape_popups.h"

#include "screens/annotation_canvas.h"

#include <imgui_internal.h>

namespace issue_reporter {

open_popup top_open_popup() {
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    if (gui == nullptr) {
        return {};
    }
    // A pop-up stays on the stack while its page is not drawn; only one that was shown counts.
    for (int level = gui->OpenPopupStack.Size - 1; level >= 0; --level) {
        const ImGuiPopupData& popup = gui->OpenPopupStack[level];
        if (popup.Window != nullptr && popup.Window->Active) {
            return {open_popup::kind::gui_popup, popup.PopupId, level};
        }
    }
    const ImGuiWindow* text_window = ImGui::FindWindowByName(text_popup_title);
    if (text_popup_pending && text_window != nullptr && text_window->Active) {
        return {open_popup::kind::text_popup, 0, 0};
    }
    return {};
}

void close_popup(const open_popup& popup) {
    if (popup.which == open_popup::kind::text_popup) {
        cancel_text_annotation();
        return;
    }
    const ImGuiContext* gui = ImGui::GetCurrentContext();
    // The stored level and id are checked again because the GUI may already have closed that
    // pop-up itself on the same key; closing by a stale level would close the one beneath it.
    if (popup.which == open_popup::kind::gui_popup && gui != nullptr && popup.level < gui->OpenPopupStack.Size &&
        gui->OpenPopupStack[popup.level].PopupId == popup.id) {
        ImGui::ClosePopupToLevel(popup.level, true);
    }
}

}  // namespace issue_reporter
