#pragma once

#include "state/records.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace issue_reporter {

struct app_options;
struct font_set;

// The page that the window shows; written qualified, since `sending` is also a shared flag.
enum class issue_page : std::uint32_t {
    edit_image = 0,
    create_issue = 1,
    sending = 2,
    issue_created = 3,
};

// The reporter window's controller. Apart from the page it works on the process-wide shared UI
// state (shared_state.h). The operations are defined beside what they do: the attachment merge with
// the state, the pages and drawing with the screens, the window callbacks with the shell.
class issue_window {
public:
    issue_window();

    // Shared: read and written under state_mutex.
    std::uint32_t page;

    // True from the press of Send, which turns the page to sending before the worker runs, until
    // the worker lets go of `sending` after the moves. Takes state_mutex itself.
    bool send_running() const;

    // Merges a scan of the capture folder into the attachment list; false for an absent scan.
    // Takes state_mutex itself.
    bool refresh_attachments(std::optional<std::vector<std::filesystem::path>> files);

    // Installs the windowing library's error callback, the window's key callback and this object as
    // the window's user pointer.
    void install_callbacks(GLFWwindow* window);

    // Draws the current page; main thread, between ImGui::NewFrame and ImGui::Render.
    void draw(const ImGuiViewport* viewport, GLFWwindow* window, app_options* options, font_set* fonts);

    void draw_edit_image_page(const ImGuiViewport* viewport, GLFWwindow* window, app_options* options,
                              font_set* fonts);
    void draw_create_issue_page(const ImGuiViewport* viewport, GLFWwindow* window, app_options* options,
                                font_set* fonts);
    void draw_sending_page(const ImGuiViewport* viewport, font_set* fonts);
    void draw_issue_created_page(const ImGuiViewport* viewport, GLFWwindow* window, font_set* fonts);

    // Send on the create-issue page: checks the form, makes one upload body per included
    // attachment and starts the send worker. Takes state_mutex itself.
    void send_action(const app_options& options);

    // The strip under the top bar with the namespace, build and session identifiers.
    void draw_info_panel(ImVec2& panel_size, const ImVec2& area, ImVec2 position, const app_options* options,
                         const font_set* fonts);

    // Annotation shapes in opaque red on a draw list, points in the draw list's pixels.
    void draw_ellipse_annotation(ImDrawList* draw_list, ImVec2 a, ImVec2 b);
    void draw_arrow_annotation(ImDrawList* draw_list, ImVec2 from, ImVec2 to);
    void draw_rectangle_annotation(ImDrawList* draw_list, ImVec2 a, ImVec2 b);
    void draw_text_annotation(ImDrawList* draw_list, ImVec2 from, ImVec2 to, std::string text);

    // The item's picture at full size with its annotations, as PNG bytes the caller frees.
    unsigned char* render_annotated_image_png(const attachment_item& item, int* out_size);
};

}  // namespace issue_reporter
