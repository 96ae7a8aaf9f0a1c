#pragma once

#include <imgui.h>

namespace issue_reporter {

// The ten fonts of the pages. Entries 3, 5 and 9 are one font: the icon faces are merged into the
// 14 px bold face, each keeping its own size.
struct font_set {
    ImFont* regular_16 = nullptr;  // the GUI's default font
    ImFont* bold_16 = nullptr;
    ImFont* bold_24 = nullptr;
    ImFont* bold_14 = nullptr;
    ImFont* regular_14 = nullptr;
    ImFont* merged_icons_24 = nullptr;
    ImFont* icons_32 = nullptr;
    ImFont* icons_16 = nullptr;
    ImFont* icons_14 = nullptr;
    ImFont* awesome_14 = nullptr;
};

}  // namespace issue_reporter
