#pragma once

#include "platform/regular_file.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace issue_reporter {

// The shape of an annotation, and the image editor's current tool. 0 is no shape (and no tool).
enum class annotation_kind : std::uint32_t {
    none = 0,
    arrow = 1,
    ellipse = 2,
    text = 3,
};

// One shape on one image. Points are fractions of the size at which the image was shown when the
// shape was made, so the shape can be drawn at any scale.
struct annotation {
    ImVec2 from{0.0F, 0.0F};
    ImVec2 to{0.0F, 0.0F};
    ImVec2 image_size{0.0F, 0.0F};
    std::string text;
    annotation_kind kind = annotation_kind::none;
};

// One file of the capture folder.
struct attachment_item {
    std::uint32_t texture = 0;
    bool texture_loaded = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The file the texture was read from, as it was when it was opened: a file renamed over the path
    // since then is not the picture shown. Nothing while no picture is loaded.
    std::optional<platform::file_identity> picture_source;
    std::filesystem::path path;
    std::vector<annotation> annotations;
    bool included = true;
    bool sent = false;        // it lies in a folder named "sent"
    bool processing = false;  // it lies in a folder named "temp": a recording still being written
};

}  // namespace issue_reporter
