#pragma once

namespace issue_reporter {

inline constexpr int window_width = 900;
inline constexpr int window_height = 800;

// The window's title; a second start finds the running instance by it.
inline constexpr const char* window_title = "Lumivane Issue Reporter";

}  // namespace issue_reporter
