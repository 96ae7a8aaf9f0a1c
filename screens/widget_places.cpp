/*
 * Records labelled widget rectangles while recording is on. note_widget_place reads the rectangle
 * of the item ImGui drew last, so it must run right after that item.
 */
#include "screens/widget_places.h"

namespace issue_reporter {

namespace {

bool recording = false;
std::vector<widget_place> places;

}  // namespace

void record_widget_places(bool on) {
    recording = on;
}

void note_widget_place(const char* label) {
    if (!recording) {
        return;
    }
    places.push_back({label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

const std::vector<widget_place>& noted_widget_places() {
    return places;
}

void forget_widget_places() {
    places.clear();
}

}  // namespace issue_reporter
