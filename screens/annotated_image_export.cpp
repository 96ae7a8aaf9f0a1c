/*
 * Draws an attachment's picture and its annotations into an off-screen GL texture through a
 * one-list ImGui draw, reads the pixels back, flips them to top-down rows and encodes them as PNG
 * for the issue window. The framebuffer binding and viewport it changes are put back before it
 * returns, and the texture and framebuffer it makes are deleted.
 */
#include "screens/annotated_image_export.h"

#include "foundation/picture_body.h"
#include "screens/annotation_drawing.h"

#include <glad/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace issue_reporter {
namespace {

// Whether GL can hold the picture as one texture and render it in one viewport.
bool fits_render_target(int width, int height) {
    // A zero size is what a picture that never loaded has.
    if (width <= 0 || height <= 0) {
        return false;
    }
    GLint max_texture = 0;
    GLint max_viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
    // Both limits bind: a 9000-pixel-wide picture fails if either the texture or the viewport
    // maximum is below 9000.
    return width <= max_texture && height <= max_texture && width <= max_viewport[0] && height <= max_viewport[1];
}

}  // namespace

std::vector<unsigned char> render_annotated_image_pixels(issue_window& ui, const attachment_item& item) {
    const int width = item.width;
    const int height = item.height;
    // A picture that was never loaded, or one larger than GL can render, would come back as
    // garbage; no bytes are better than wrong ones.
    if (!fits_render_target(width, height)) {
        return {};
    }

    // Saved so the window's next frame draws in its own viewport again.
    GLint saved_viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, saved_viewport);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLuint target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

    // Transparent pixels of the picture end up blended over white.
    glViewport(0, 0, width, height);
    glClearColor(1.0F, 1.0F, 1.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);

    const ImVec2 size(static_cast<float>(width), static_cast<float>(height));
    // A private draw list over the running GUI's shared data, so it uses the same font atlas; the
    // reset readies it as at the start of a frame.
    ImDrawList draw_list(ImGui::GetDrawListSharedData());
    draw_list._ResetForNewFrame();
    draw_list.PushClipRect(ImVec2(0.0F, 0.0F), size, false);
    draw_list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(item.texture)), ImVec2(0.0F, 0.0F),
                       size, ImVec2(0.0F, 0.0F), ImVec2(1.0F, 1.0F), IM_COL32(255, 255, 255, 255));
    // Shapes take their solid colour from the atlas's white pixel and text its glyphs.
    draw_list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    for (const annotation& shape : item.annotations) {
        // Origin zero and the picture's own size map each annotation's fractions straight onto its
        // pixels, e.g. a fraction of 0.5 on a 1000-pixel width lands at 500.
        draw_annotation(ui, &draw_list, shape, ImVec2(0.0F, 0.0F), size);
    }
    draw_list.PopTextureID();
    draw_list.PopClipRect();

    ImDrawList* lists[1] = {&draw_list};
    ImDrawData draw_data;
    draw_data.Valid = true;
    draw_data.CmdLists = lists;
    draw_data.CmdListsCount = 1;
    draw_data.TotalVtxCount = 0;
    draw_data.TotalIdxCount = 0;
    // With position zero and this size the backend's projection maps draw coordinates one to one
    // onto the width × height viewport.
    draw_data.DisplayPos = ImVec2(0.0F, 0.0F);
    draw_data.DisplaySize = size;
    draw_data.FramebufferScale = ImVec2(1.0F, 1.0F);
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);

    // Packing of 1 keeps rows exactly width × 4 bytes apart, matching row_bytes and the stride
    // given to the encoder.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> pixels(row_bytes * static_cast<std::size_t>(height), 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // GL hands the rows over bottom first.
    std::vector<unsigned char> swap_row(row_bytes);
    // Swaps row i with row height-1-i; for an odd height the middle row stays where it is.
    for (int i = 0; i < height / 2; ++i) {
        unsigned char* upper = pixels.data() + static_cast<std::size_t>(i) * row_bytes;
        unsigned char* lower = pixels.data() + static_cast<std::size_t>(height - 1 - i) * row_bytes;
        std::memcpy(swap_row.data(), upper, row_bytes);
        std::memcpy(upper, lower, row_bytes);
        std::memcpy(lower, swap_row.data(), row_bytes);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(saved_viewport[0], saved_viewport[1], saved_viewport[2], saved_viewport[3]);
    glDeleteTextures(1, &target);
    glDeleteFramebuffers(1, &framebuffer);

    return pixels;
}

unsigned char* issue_window::render_annotated_image_png(const attachment_item& item, int* out_size) {
    const std::vector<unsigned char> pixels = render_annotated_image_pixels(*this, item);
    // No pixels give no PNG; out_size is then left as it was.
    if (pixels.empty()) {
        return nullptr;
    }
    const int stride = item.width * 4;
    return encode_png_to_memory(item.width, item.height, pixels.data(), stride, out_size);
}

}  // namespace issue_reporter
