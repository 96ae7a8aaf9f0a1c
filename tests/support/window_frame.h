#pragma once

#include <string>

namespace test_support {

// Whether the window shows a drawn frame now. A window that is mapped but was never drawn is one
// flat colour; a frame of the reporter shows text in many shades. Read straight from the X server,
// quick enough to poll for a time bound.
bool shows_drawn_frame(const std::string& window);

}  // namespace test_support
