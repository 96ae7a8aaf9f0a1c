#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace issue_reporter {

// Where labelled widgets and texts were drawn, so that a GUI test can click a widget by its label.
// The program never turns recording on, which leaves one test of a flag per widget.
struct widget_place {
    std::string label;  // as given to the widget, "##" suffix included
    ImVec2 min;
    ImVec2 max;
};

void record_widget_places(bool on);

// Notes the last drawn item under `label` while recording is on.
void note_widget_place(const char* label);

// What was noted since the last forget, in drawing order.
const std::vector<widget_place>& noted_widget_places();
void forget_widget_places();

}  // namespace issue_reporter
