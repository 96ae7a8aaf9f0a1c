#pragma once

#include <cstdint>

struct GLFWwindow;

namespace issue_reporter {

// The page that the window shows; written qualified, since `sending` is also a shared flag.
enum class issue_page : std::uint32_t {
    edit_image = 0,
    create_issue = 1,
    sending = 2,
    issue_created = 3,
};

// The reporter window's controller. Apart from the page it works on the process-wide shared UI
// state. Its window callbacks live with the application shell.
class issue_window {
public:
    issue_window();

    // Installs the windowing library's error callback, the window's key callback and this object as
    // the window's user pointer.
    void install_callbacks(GLFWwindow* window);

    std::uint32_t page;
};

}  // namespace issue_reporter
