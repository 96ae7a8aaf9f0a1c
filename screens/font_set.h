#pragma once

#include "assets/embedded_faces.h"

#include <imgui.h>

namespace issue_reporter {

// The ten fonts of the pages. Entries 3, 5 and 9 are one font: the icon faces are merged into the
// 14 px bold face, each keeping its own size.
struct font_set {
    // All entries empty.
    font_set() = default;
    // Adds every font to the atlas of `io` in the fixed order that the merges rely on. The faces must
    // outlive the atlas: it reads them when it is built and never frees them. Font Awesome is the
    // embedded one.
    font_set(ImGuiIO& io, embedded_face regular, embedded_face bold, embedded_face icons);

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

// The font set made from the faces built into the program.
font_set load_reporter_fonts(ImGuiIO& io);

}  // namespace issue_reporter
