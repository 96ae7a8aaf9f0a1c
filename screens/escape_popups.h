#pragma once

#include <imgui.h>

namespace issue_reporter {

// A pop-up that Escape closes instead of the window: the top one of the GUI library's pop-ups (a
// drop-down list, a context menu) or, when none is open, the annotation editor's text pop-up.
struct open_popup {
    enum class kind { none, gui_popup, text_popup };
    kind which = kind::none;
    ImGuiID id = 0;  // a GUI pop-up's id and its place in the GUI's stack of open pop-ups
    int level = 0;
};

// The pop-up that the last frame showed on top; read between frames, where keys come in.
open_popup top_open_popup();

// Closes the pop-up in a frame that has begun (after ImGui::NewFrame, before the page is drawn).
// A GUI pop-up that the GUI closed itself on that Escape (keyboard navigation does, when it saw the
// key go down) is not closed again, which would close the one under it; the text pop-up closes as
// its "Cancel" does.
void close_popup(const open_popup& popup);

}  // namespace issue_reporter
