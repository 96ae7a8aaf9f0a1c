// What a game writing into the capture folder costs the open program, and how soon a screenshot
// that lands meanwhile is on screen. The program rests on the image editor over a folder of a few
// captures, and over one of 20,000. A thread makes and deletes a file that is no capture (a game's
// cache file) 1, 10 or 100 times a second, or one screenshot name 100 times a second. For each:
// processor time of the program and of the X server in % of one core, frames shown per second, the
// program's peak resident size and the wakes a second of its thread that follows the folder. Then,
// with the folder still and while it churns 100 times a second, screenshots land one after another,
// and the time until the window's pixels show each is taken (median and worst of the landings).
// Last, over a capture folder of a few captures two folders down, the same file is made and removed
// in the folder that holds it, on the way to it, never or 10, 100 or 1,000 times a second: none of
// it is the program's business.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/folder_churn_bench [SECONDS=10] [PROGRAM]
//
// PROGRAM is the reporter to measure, by default the one built beside this; give an older build to
// measure it the same way.

#include "bench/program_cost.h"
#include "tests/support/file_churn.h"
#include "tests/support/temp_folder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string small_png() {
    const int width = 32;
    const int height = 24;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3), 0);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 2] = static_cast<unsigned char>(i % 251);
    }
    std::string png;
    const auto append = [](void* into, void* data, int size) {
        static_cast<std::string*>(into)->append(static_cast<char*>(data), size);
    };
    stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3);
    return png;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A capture folder of `count` screenshots, ten to a minute of one day after another.
void fill_with_captures(const fs::path& folder, int count, const std::string& png) {
    for (int i = 0; i < count; ++i) {
        const int minute = i / 10;
        char name[64];
        std::snprintf(name, sizeof(name), "shot%d-202501%02dT%02d%02d00Z.png", i, 1 + minute / 1440 % 28,
                      minute / 60 % 24, minute % 60);
        write_file(folder / name, png);
    }
}

// The window's pixels as the X server shows them.
class window_pixels {
public:
    explicit window_pixels(const std::string& window) : display_(XOpenDisplay(nullptr)), window_(std::stoul(window)) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
    }
    ~window_pixels() { XCloseDisplay(display_); }
    window_pixels(const window_pixels&) = delete;
    window_pixels& operator=(const window_pixels&) = delete;

    std::vector<char> now() const {
        XImage* image = XGetImage(display_, window_, 0, 0, width_, height_, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<char> bytes(image->data, image->data + static_cast<std::size_t>(image->bytes_per_line) * height_);
        XDestroyImage(image);
        return bytes;
    }

private:
    Display* display_;
    Window window_;
    int width_ = 0;
    int height_ = 0;
};

// The picture once it stayed the same for a while.
std::vector<char> still_picture(const window_pixels& pixels) {
    std::vector<char> last = pixels.now();
    for (int round = 0; round < 50; ++round) {
        std::this_thread::sleep_for(300ms);
        std::vector<char> seen = pixels.now();
        if (seen == last) {
            return seen;
        }
        last = std::move(seen);
    }
    return last;
}

// Milliseconds from each screenshot landing to the window showing something new.
std::vector<double> landing_times(const program_cost::counted_program& program, const fs::path& folder,
                                  const std::string& png, int landings) {
    const window_pixels pixels(program.window());
    std::vector<double> times;
    for (int landing = 0; landing < landings; ++landing) {
        const std::vector<char> before = still_picture(pixels);
        char name[64];
        // Newer than every other capture: its row comes first.
        std::snprintf(name, sizeof(name), "late%d-20300101T00%02d00Z.png", landing, landing);
        const auto landed = clock_type::now();
        write_file(folder / name, png);
        while (pixels.now() == before && clock_type::now() - landed < 10s) {
        }
        times.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - landed).count());
    }
    return times;
}

program_cost::span_cost cost_while_churned(const std::string& binary, const fs::path& folder, const fs::path& churned,
                                           int per_second, std::chrono::seconds span) {
    const program_cost::counted_program program(binary, folder);
    test_support::move_pointer(program.window(), 10, 10);
    // Start-up's own work (fonts, first scan, notification attempts) is not what is measured.
    std::this_thread::sleep_for(3s);
    return program_cost::cost_while(program, [&] {
        const test_support::file_churn writer(churned, per_second);
        std::this_thread::sleep_for(span);
    });
}

void print_header() {
    std::printf("%-44s %9s %9s %9s %10s %8s\n", "changes", "program", "X server", "frames/s", "peak MiB", "wakes/s");
}

void print_row(const std::string& what, const program_cost::span_cost& c) {
    std::printf("%-44s %8.2f%% %8.1f%% %9.1f %10.1f %8.1f\n", what.c_str(), 100.0 * c.program_share,
                100.0 * c.server_share, c.frames_per_second, c.peak_mib, c.rescan_wakes_per_second);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds span(argc > 1 ? std::atoi(argv[1]) : 10);
    const std::string binary = argc > 2 ? argv[2] : LUMIVANE_BINARY;
    const std::string png = small_png();

    std::printf("%s\nOver %lld s per row, under %s. CPU in %% of one core.\n", binary.c_str(),
                static_cast<long long>(span.count()), std::getenv("DISPLAY"));
    for (const int captures : {3, 20000}) {
        test_support::temp_folder folder;
        fill_with_captures(folder.path(), captures, png);
        std::printf("\n%d captures in the folder\n", captures);
        print_header();
        const struct {
            int per_second;
            const char* file;
            const char* what;
        } rows[] = {{0, "cache.tmp", "none"},
                    {1, "cache.tmp", "1 a second, no capture"},
                    {10, "cache.tmp", "10 a second, no capture"},
                    {100, "cache.tmp", "100 a second, no capture"},
                    {100, "burst-20250107T101500Z.png", "100 a second, one screenshot name"}};
        for (const auto& row : rows) {
            const program_cost::span_cost c =
                cost_while_churned(binary, folder.path(), folder.path() / row.file, row.per_second, span);
            print_row(row.what, c);
        }
        for (const int per_second : {0, 100}) {
            const program_cost::counted_program program(binary, folder.path());
            test_support::move_pointer(program.window(), 10, 10);
            std::vector<double> times;
            {
                const test_support::file_churn writer(folder.path() / "cache.tmp", per_second);
                times = landing_times(program, folder.path(), png, 7);
            }
            std::sort(times.begin(), times.end());
            std::printf("screenshot landing to shown, %3d changes a second: median %6.1f ms, worst %6.1f ms\n",
                        per_second, times[times.size() / 2], times.back());
            std::fflush(stdout);
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
                if (entry.path().filename().string().starts_with("late")) {
                    fs::remove(entry.path());
                }
            }
        }
    }

    test_support::temp_folder root;
    const fs::path above = root.path() / "game";
    const fs::path captures = above / "captures";
    fs::create_directories(captures);
    fill_with_captures(captures, 3, png);
    std::printf("\n3 captures in game/captures, changes in game, on the way to it\n");
    print_header();
    for (const int per_second : {0, 10, 100, 1000}) {
        print_row(std::to_string(per_second) + " a second, beside the way",
                  cost_while_churned(binary, captures, above / "cache.tmp", per_second, span));
    }
    return 0;
}
