#include "screens/page_frame.h"
#include "screens/state/issue_window.h"

namespace issue_reporter {

// The top bar alone until the page's form is built.
void issue_window::draw_create_issue_page(const ImGuiViewport* viewport, GLFWwindow* /*window*/,
                                          app_options* /*options*/, font_set* fonts) {
    draw_top_bar(viewport->WorkSize.x, icon_step_two, "Create issue", fonts);
}

}  // namespace issue_reporter
