/*
 * Reads the GUI library's state after a frame so the frame loop can tell when to draw again. It
 * checks whether input arrived or is held, fingerprints the rendered draw data so two frames can
 * be compared, and finds the nearest scheduled change among cursor blink, tooltip delay and a
 * newly opened hidden window. Values are folded into one 64-bit number by combined, in call order.
 * gui_input_arrived keeps the previous frame's value in a static, so calling it twice in one frame
 * makes the second call report no change.
 */
#include "app/gui_changes.h"

#include "screens/edit_image_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace issue_reporter {

namespace {

// The GUI library's text cursor: shown while its timer is at most 0 (just after typing), then on
// for 0.8 s and off for 0.4 s of every 1.2 s.
constexpr float blink_period = 1.2F;
constexpr float blink_shown = 0.8F;

// Hashes the bytes as a string view, then mixes that hash into the seed. The same values given in
// another order give another result.
std::uint64_t combined(std::uint64_t seed, const void* data, std::size_t size) {
    const std::uint64_t value = std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
    return (seed ^ value) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
}

// Hashes the object's bytes whole, so arrays such as MouseDown go in as one range.
template <typename T>
std::uint64_t combined(std::uint64_t seed, const T& value) {
    return combined(seed, &value, sizeof(value));
}

// No blink is due unless blinking is on and the active item is the text field being edited. For
// example, timer 1.0 gives phase 1.0, past 0.8, so the cursor comes back in 0.2 s. Timer 0.5 turns
// it off in 0.3 s, and timer -0.1 gives 0.9 s.
std::optional<float> seconds_to_next_blink(const ImGuiContext& g) {
    if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.ActiveId != g.InputTextState.ID) {
        return std::nullopt;
    }
    const float timer = g.InputTextState.CursorAnim;
    if (timer <= 0.0F) {
        return blink_shown - timer;
    }
    const float phase = std::fmod(timer, blink_period);
    return phase <= blink_shown ? blink_shown - phase : blink_period - phase;
}

std::optional<float> seconds_to_tooltip(const ImGuiContext& g) {
    // Once the pointer has rested past the delay, the tooltip is already showing and nothing more
    // is scheduled.
    if (g.HoveredId == 0 || g.HoveredIdTimer > edit_tooltip_delay) {
        return std::nullopt;
    }
    return edit_tooltip_delay - g.HoveredIdTimer;
}

// A window the GUI opened in this frame (a tooltip, a pop-up) is measured while hidden and shows in
// the next frame, which must then come even when nothing else is owed.
std::optional<float> seconds_to_window_shown(const ImGuiContext& g) {
    for (const ImGuiWindow* window : g.Windows) {
        if (window->Active && window->HiddenFramesCannotSkipItems > 0) {
            return 0.0F;
        }
    }
    return std::nullopt;
}

// Empty only when both inputs are empty.
std::optional<float> sooner(std::optional<float> a, std::optional<float> b) {
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

}  // namespace

bool gui_input_held() {
    const ImGuiIO& io = ImGui::GetIO();
    return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; }) ||
           std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), [](bool down) { return down; });
}

bool gui_input_arrived() {
    // Starts at 0, so the first frame almost surely counts as new input.
    static std::uint64_t last_input = 0;
    const ImGuiIO& io = ImGui::GetIO();
    std::uint64_t input = combined(0, io.MousePos);
    input = combined(input, io.MouseDown);
    input = combined(input, io.KeysDown);
    input = combined(input, io.KeyMods);
    const bool changed = input != last_input;
    last_input = input;
    // Typing and the wheel come as amounts per frame: any of them is news.
    return changed || io.InputQueueCharacters.Size > 0 || io.MouseWheel != 0.0F || io.MouseWheelH != 0.0F;
}

bool gui_press_arrived() {
    const ImGuiIO& io = ImGui::GetIO();
    return std::any_of(std::begin(io.MouseClicked), std::end(io.MouseClicked), [](bool clicked) { return clicked; }) ||
           std::any_of(std::begin(io.KeysDownDuration), std::end(io.KeysDownDuration),
                       [](float duration) { return duration == 0.0F; });
}

std::uint64_t picture_fingerprint(const ImDrawData& draw_data) {
    // Display size and scale count too, so a resize changes the fingerprint even when the commands
    // are alike.
    std::uint64_t print = combined(0, draw_data.DisplaySize);
    print = combined(print, draw_data.FramebufferScale);
    for (int list = 0; list < draw_data.CmdListsCount; ++list) {
        const ImDrawList& commands = *draw_data.CmdLists[list];
        print = combined(print, commands.VtxBuffer.Data, commands.VtxBuffer.size_in_bytes());
        print = combined(print, commands.IdxBuffer.Data, commands.IdxBuffer.size_in_bytes());
        for (const ImDrawCmd& command : commands.CmdBuffer) {
            print = combined(print, command.ClipRect);
            print = combined(print, command.TextureId);
            print = combined(print, command.VtxOffset);
            print = combined(print, command.IdxOffset);
            print = combined(print, command.ElemCount);
        }
    }
    return print;
}

std::optional<float> seconds_to_scheduled_change() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return sooner(sooner(seconds_to_next_blink(g), seconds_to_tooltip(g)), seconds_to_window_shown(g));
}

}  // namespace issue_reporter
