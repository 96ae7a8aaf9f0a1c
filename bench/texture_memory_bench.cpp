// Previews in a program kept open all day. A timed tool, run on an X display:
//
//     xvfb-run -a bench/texture_memory_bench [previews_720p=2000] [previews_4k=200]
//
// For each size, in a process of its own: that many distinct screenshots are previewed one after
// another, as clicks on their rows do it, each shown in a frame. Figures: the resident size before the
// first preview and its peak over them (VmHWM; targets 400 MB for 1280 x 720, 600 MB for 3840 x 2160),
// and the time to show again a screenshot whose texture was released on the way (one decode), over
// the first screenshots, which look like a game's (gradients and noise) rather than one colour.
//
// Frames are the program's own: issue_window::draw in a hidden GLFW window with its GL context, where
// Mesa keeps the textures in the process.

#include "screens/edit_image_page.h"
#include "state/shared_state.h"

#include "bench/hidden_program_window.h"

#include <stb_image_write.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;
using bench_support::clock_type;
using bench_support::milliseconds;
using bench_support::status_mib;

// The screenshots whose second showing is timed.
constexpr int timed_count = 10;

// Screenshot i of a session, one minute after the one before.
fs::path screenshot_path(const fs::path& folder, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "shot-202501%02dT%02d%02d00Z.png", 1 + i / 1440, i / 60 % 24, i % 60);
    return folder / name;
}

// A picture that is distinct from every other: one colour from its number, or, for the timed ones,
// gradients under noise, which a PNG encoder cannot squeeze much more than a game's screenshot.
std::vector<std::uint8_t> picture(int i, int width, int height, bool like_a_game) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 2463534242U + static_cast<std::uint32_t>(i);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (!like_a_game) {
                p[0] = static_cast<std::uint8_t>(i);
                p[1] = static_cast<std::uint8_t>(i >> 8);
                p[2] = 128;
                continue;
            }
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = static_cast<int>(noise & 15U);
            p[0] = static_cast<std::uint8_t>((x * 255 / width + grain + i) & 255);
            p[1] = static_cast<std::uint8_t>((y * 255 / height + grain) & 255);
            p[2] = static_cast<std::uint8_t>(((x + y) / 8 + grain) & 255);
        }
    }
    return rgb;
}

// Writes the screenshots, on every core.
int write_screenshots(const std::vector<fs::path>& files, int width, int height) {
    const int count = static_cast<int>(files.size());
    std::vector<std::thread> writers;
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (int w = 0; w < cores; ++w) {
        writers.emplace_back([&, w] {
            for (int i = w; i < count; i += cores) {
                const std::vector<std::uint8_t> rgb = picture(i, width, height, i < timed_count);
                stbi_write_png(files[static_cast<std::size_t>(i)].c_str(), width, height, 3, rgb.data(), width * 3);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    return 0;
}

// A click on the row of that item, in a frame of its own.
milliseconds preview(bench_support::hidden_program_window& window, int index) {
    return window.frame([index] {
        std::lock_guard<std::mutex> lock(state_mutex);
        select_item(index);
    });
}

bool loaded(int index) {
    std::lock_guard<std::mutex> lock(state_mutex);
    return attachments.at(static_cast<std::size_t>(index)).texture_loaded;
}

// The previews of one size, in this process; the figures on standard output.
int previews(const char* name, const std::vector<fs::path>& files) {
    const int count = static_cast<int>(files.size());
    bench_support::hidden_program_window window({});
    window.ui.refresh_attachments(files);
    window.frame();
    window.frame();
    const double resident_before = status_mib("VmRSS");

    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        preview(window, i);
        window.frame();
    }
    const milliseconds all_previews = clock_type::now() - start;
    const double peak = status_mib("VmHWM");
    const double resident_after = status_mib("VmRSS");

    std::vector<double> again;
    for (int i = 0; i < std::min(timed_count, count); ++i) {
        if (!loaded(i)) {
            again.push_back(preview(window, i).count());
        }
    }
    std::sort(again.begin(), again.end());
    std::printf("%s: %d distinct previews: resident %.0f MiB before, peak %.0f MiB (%.0f MB), %.0f MiB after\n",
                name, count, resident_before, peak, peak * 1.048576, resident_after);
    std::printf("%s: a preview and the frame after it: %.1f ms on average\n", name, all_previews.count() / count);
    if (again.empty()) {
        std::printf("%s: no timed screenshot was released\n", name);
    } else {
        std::printf("%s: showing again a released screenshot (one decode, in its frame): median %.1f ms, "
                    "longest %.1f ms over %zu\n",
                    name, again[again.size() / 2], again.back(), again.size());
    }
    std::fflush(stdout);
    return 0;
}

// Runs `work` in a child process; its exit status.
template <typename Work>
int in_child(Work work) {
    const pid_t child = fork();
    if (child == 0) {
        std::_Exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Each size in a process of its own, so that each peak is its own, and the screenshots written by
// another, so that the memory of writing them is not counted.
int size_on_its_own(const char* name, int count, int width, int height) {
    const fs::path folder = fs::temp_directory_path() / ("lumivane-texture-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(screenshot_path(folder, i));
    }
    int failed = in_child([&] { return write_screenshots(files, width, height); });
    if (failed == 0) {
        failed = in_child([&] { return previews(name, files); });
    }
    fs::remove_all(folder);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    const int count_720p = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int count_4k = argc > 2 ? std::atoi(argv[2]) : 200;
    const int failed =
        size_on_its_own("1280x720", count_720p, 1280, 720) + size_on_its_own("3840x2160", count_4k, 3840, 2160);
    return failed == 0 ? 0 : 1;
}
