// What the program costs beside a game: processor time of the program (and of the X server that
// shows its frames) and frames shown per second, over a span of seconds, in three situations: at rest
// on the image editor, at rest on the create-issue form with the text cursor in the description,
// and while the pointer moves over the window. Each situation runs twice: with the sleeping frame
// loop, and with the loop drawing back to back as it once did (LUMIVANE_BENCH_UNPACED_LOOP=1).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/idle_cost_bench [SECONDS=10] [PROGRAM]
//
// PROGRAM is the reporter to measure, by default the one built beside this; give an older build to
// measure it the same way.
//
// Frames are counted by a small library loaded into the program (swap_counter.cpp).

#include "bench/program_cost.h"
#include "foundation/file_helpers.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <X11/Xlib.h>

#include <stb_image_write.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct places {
    int create_issue_x = 0;
    int create_issue_y = 0;
    int description_x = 0;
    int description_y = 0;
};

// Where the program draws what the situations click, from the same pages drawn in this process.
places learn_places(const fs::path& folder) {
    test_support::gui_fixture gui(900, 800);
    gui.options().namespace_name = "ns";
    gui.options().version_id = "v1";
    gui.options().build_id = "b1";
    gui.options().session_id = "s1";
    gui.ui().refresh_attachments(issue_reporter::scan_issue_files(folder.c_str()));
    gui.frames(2);
    places found;
    const auto create = gui.find("Create an issue").centre();
    found.create_issue_x = static_cast<int>(create.x);
    found.create_issue_y = static_cast<int>(create.y);
    gui.click("Create an issue");
    gui.frames(2);
    const auto description = gui.find("##Description").centre();
    found.description_x = static_cast<int>(description.x);
    found.description_y = static_cast<int>(description.y);
    return found;
}

void write_screenshot(const fs::path& file) {
    const int width = 400;
    const int height = 300;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    for (int i = 0; i < width * height; ++i) {
        rgb[static_cast<std::size_t>(i) * 3] = 40;
        rgb[static_cast<std::size_t>(i) * 3 + 1] = static_cast<unsigned char>(i % 200);
        rgb[static_cast<std::size_t>(i) * 3 + 2] = 160;
    }
    stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3);
}

// Moves the pointer in circles over the window, 120 times a second, through the X server.
void move_pointer_around(const std::string& window, std::chrono::seconds span) {
    Display* display = XOpenDisplay(nullptr);
    const Window target = std::stoul(window);
    const auto start = clock_type::now();
    auto next = start;
    for (int step = 0; clock_type::now() - start < span; ++step) {
        const double angle = step * 0.05;
        XWarpPointer(display, None, target, 0, 0, 0, 0, 450 + static_cast<int>(300 * std::cos(angle)),
                     400 + static_cast<int>(300 * std::sin(angle)));
        XFlush(display);
        next += std::chrono::microseconds(8333);
        std::this_thread::sleep_until(next);
    }
    XCloseDisplay(display);
}

enum class situation { editor_at_rest, form_at_rest_with_cursor, pointer_moving };

program_cost::span_cost run_situation(const std::string& binary, situation what, bool sleeping_loop,
                                      const fs::path& folder, const places& where, std::chrono::seconds span) {
    const program_cost::counted_program program(
        binary, folder,
        {{"LUMIVANE_BENCH_UNPACED_LOOP", sleeping_loop ? std::optional<std::string>() : std::string("1")}});
    const std::string& window = program.window();
    test_support::move_pointer(window, 10, 10);
    if (what == situation::form_at_rest_with_cursor) {
        test_support::click_at(window, where.create_issue_x, where.create_issue_y);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        test_support::click_at(window, where.description_x, where.description_y);
        test_support::move_pointer(window, 10, 10);
    }
    // Start-up's own work (fonts, first scan, notification attempts) is not what is measured.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    return program_cost::cost_while(program, [&] {
        if (what == situation::pointer_moving) {
            move_pointer_around(window, span);
        } else {
            std::this_thread::sleep_for(span);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds span(argc > 1 ? std::atoi(argv[1]) : 10);
    const std::string binary = argc > 2 ? argv[2] : LUMIVANE_BINARY;
    test_support::temp_folder captures;
    write_screenshot(captures.path() / "shot-20250107T101500Z.png");
    std::ofstream(captures.path() / "game-20250107T101500Z.log") << "[game] level loaded\n";
    const places where = learn_places(captures.path());

    std::printf("%s\nOver %lld s, under %s. CPU in %% of one core (program, X server); frames shown per second.\n",
                binary.c_str(), static_cast<long long>(span.count()), std::getenv("DISPLAY"));
    std::printf("%-40s %24s %24s\n", "", "sleeping loop", "drawing back to back");
    const struct {
        situation what;
        const char* name;
    } rows[] = {{situation::editor_at_rest, "at rest on the image editor"},
                {situation::form_at_rest_with_cursor, "at rest on the form, cursor in a field"},
                {situation::pointer_moving, "pointer moving over the window"}};
    for (const auto& row : rows) {
        const program_cost::span_cost sleeping = run_situation(binary, row.what, true, captures.path(), where, span);
        const program_cost::span_cost before = run_situation(binary, row.what, false, captures.path(), where, span);
        std::printf("%-40s %6.2f%% %6.1f%% %6.1f fps  %6.2f%% %6.1f%% %6.1f fps\n", row.name,
                    100.0 * sleeping.program_share, 100.0 * sleeping.server_share, sleeping.frames_per_second,
                    100.0 * before.program_share, 100.0 * before.server_share, before.frames_per_second);
        std::fflush(stdout);
    }
    return 0;
}
