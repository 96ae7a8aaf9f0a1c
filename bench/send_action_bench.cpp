// Pressing "Send" while the window keeps drawing, against the stand-in feedback service on 127.0.0.1.
// A timed tool, run on an X display:
//
//     xvfb-run -a bench/send_action_bench [recording_mib=1024] [screenshots=2000] [rounds=10]
//
// 1. A recording of recording_mib MiB is sent while the window draws at 60 Hz: the longest frame
//    from the press until the issue-created page (target 50 ms), and the process's peak resident
//    memory (target 1.2 x the body's size).
// 2. A capture folder with that many full-HD screenshots, one of them included: the time from the
//    press until the sending page has been drawn (target 100 ms), over the rounds; and the same with
//    an arrow on the included one (its picture shown before, as drawing on it needs), which Send
//    draws anew in its frame; the worker encodes it.
//
// Frames are the program's own: issue_window::draw in a hidden GLFW window with its GL context,
// rendered and finished (glFinish) each time. The worker's console goes to /dev/null.

#include "foundation/app_options.h"
#include "foundation/picture_body.h"
#include "screens/font_set.h"
#include "screens/gui_style.h"
#include "screens/picture_textures.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include "bench/hidden_program_window.h"
#include "bench/stand_in_service.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;

constexpr auto frame_period = std::chrono::microseconds(16667);

// Where the figures go: the terminal, while standard output takes the worker's console.
std::FILE* report = stderr;

using bench_support::clock_type;
using bench_support::milliseconds;
using bench_support::status_mib;
using window_under_test = bench_support::hidden_program_window;

bool send_ended(const issue_window& ui) {
    std::lock_guard lock(state_mutex);
    return ui.page == static_cast<std::uint32_t>(issue_page::issue_created) && sending == 0;
}

void fill_form(issue_window& ui) {
    std::lock_guard lock(state_mutex);
    ui.page = static_cast<std::uint32_t>(issue_page::create_issue);
    issue_title = "Bench";
    issue_description = "Sent while the window draws.";
}

// Frames at 60 Hz until the send ends (or, without one, for as many frames); their lengths in ms.
std::vector<double> frames_until_sent(window_under_test& gui, std::chrono::seconds deadline,
                                      std::size_t idle_frames = 0) {
    std::vector<double> lengths;
    const auto give_up = clock_type::now() + deadline;
    auto next = clock_type::now();
    while (idle_frames > 0 ? lengths.size() < idle_frames : !send_ended(gui.ui)) {
        if (clock_type::now() > give_up) {
            throw std::runtime_error("the send did not end");
        }
        lengths.push_back(gui.frame().count());
        next += frame_period;
        std::this_thread::sleep_until(next);
    }
    return lengths;
}

// "longest L ms, 99th percentile P ms, N of F frames over 50 ms"
std::string frame_summary(std::vector<double> lengths) {
    std::sort(lengths.begin(), lengths.end());
    const auto over = std::count_if(lengths.begin(), lengths.end(), [](double ms) { return ms > 50.0; });
    char text[160];
    std::snprintf(text, sizeof text, "longest %.1f ms, 99th percentile %.1f ms, %ld of %zu frames over 50 ms",
                  lengths.back(), lengths[lengths.size() * 99 / 100], static_cast<long>(over), lengths.size());
    return text;
}

void large_recording(const fs::path& folder, const std::string& base_url, std::size_t mib) {
    const fs::path captures = folder / "large";
    fs::create_directories(captures);
    const fs::path clip = captures / "clip-20250107T101500Z.webm";
    {
        std::ofstream out(clip, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
        for (std::size_t i = 0; i < mib; ++i) {
            std::generate(block.begin(), block.end(), std::ref(random));
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }

    window_under_test gui(options_for_service(base_url, captures.string()));
    gui.ui.refresh_attachments(std::vector<fs::path>{clip});
    fill_form(gui.ui);
    for (int i = 0; i < 10; ++i) {
        gui.frame();
    }

    const double resident_before = status_mib("VmRSS");
    const milliseconds press = gui.frame([&] { gui.ui.send_action(gui.options); });
    const auto start = clock_type::now();
    std::vector<double> lengths = frames_until_sent(gui, std::chrono::seconds(600));
    const std::chrono::duration<double> took = clock_type::now() - start;
    const double peak = status_mib("VmHWM");
    lengths.push_back(press.count());
    // The same number of frames without a send, for what the machine itself costs a frame.
    const std::vector<double> idle = frames_until_sent(gui, std::chrono::seconds(600), lengths.size());

    std::fprintf(report, "1. sending a %zu MiB recording (%.1f s, %.0f MiB/s):\n", mib, took.count(),
                 static_cast<double>(mib) / took.count());
    std::fprintf(report, "   frames from the press to the end (target 50 ms): %s; the press %.1f ms\n",
                 frame_summary(lengths).c_str(), press.count());
    std::fprintf(report, "   the same number of frames with no send: %s\n", frame_summary(idle).c_str());
    std::fprintf(report, "   peak resident memory %.0f MiB = %.2f x the body (target 1.2); %.0f MiB before the press\n",
                 peak, peak / static_cast<double>(mib), resident_before);
}

// Rounds of: one screenshot included (with an arrow when asked), Send pressed, frames until the
// sending page has been drawn, then until the send has ended. The sorted times to the sending page.
std::vector<double> press_send_rounds(window_under_test& gui, int rounds, bool with_shapes) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        fill_form(gui.ui);
        fs::path sent_screenshot;
        {
            // One screenshot goes with the issue; the rest, sent ones included, stay behind.
            std::lock_guard lock(state_mutex);
            bool chosen = false;
            for (attachment_item& item : attachments) {
                item.included = !chosen && !item.sent;
                chosen = chosen || item.included;
                if (item.included) {
                    sent_screenshot = item.path;
                }
                if (item.included && with_shapes) {
                    annotation arrow;
                    arrow.kind = annotation_kind::arrow;
                    arrow.from = ImVec2(0.2F, 0.2F);
                    arrow.to = ImVec2(0.6F, 0.5F);
                    item.annotations = {arrow};
                    // A tester draws only on a picture the editor showed, so its texture is there, read
                    // as the page reads it: with its file's identity, so that the file moves to "sent"
                    // after the send and the next round sends another one.
                    if (!load_picture(item)) {
                        throw std::runtime_error("the screenshot could not be read: " + item.path.string());
                    }
                    keep_textures_within_budget();
                }
            }
        }
        gui.frame();
        const auto start = clock_type::now();
        gui.frame([&] { gui.ui.send_action(gui.options); });
        gui.frame();  // the sending page
        const milliseconds until_sending_page = clock_type::now() - start;
        {
            std::lock_guard lock(state_mutex);
            if (gui.ui.page == static_cast<std::uint32_t>(issue_page::create_issue)) {
                throw std::runtime_error("Send was refused: " + status_hint);
            }
        }
        times.push_back(until_sending_page.count());
        frames_until_sent(gui, std::chrono::seconds(60));
        // As in the program, a sent screenshot moves to "sent"; one left behind would go again.
        if (fs::exists(sent_screenshot)) {
            throw std::runtime_error("the sent screenshot stayed in the capture folder: " + sent_screenshot.string());
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

void many_screenshots(const fs::path& folder, const std::string& base_url, int count, int rounds) {
    const fs::path captures = folder / "many";
    fs::create_directories(captures);
    // A full-HD screenshot with some detail; the others are copies of it under their own names.
    const int width = 1920;
    const int height = 1080;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = static_cast<unsigned char>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    }
    int length = 0;
    unsigned char* png = encode_png_to_memory(width, height, pixels.data(), width * 4, &length);
    const fs::path first = captures / "shot-20250101T000000Z.png";
    std::ofstream(first, std::ios::binary).write(reinterpret_cast<const char*>(png), length);
    std::free(png);
    for (int i = 1; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "shot-202501%02dT%02d%02d%02dZ.png", 1 + i / 86400, i / 3600 % 24,
                      i / 60 % 60, i % 60);
        fs::copy_file(first, captures / name);
    }

    window_under_test gui(options_for_service(base_url, captures.string()));
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(captures)) {
        files.push_back(entry.path());
    }
    gui.ui.refresh_attachments(files);

    const std::vector<double> plain = press_send_rounds(gui, rounds, false);
    const std::vector<double> marked = press_send_rounds(gui, rounds, true);
    std::fprintf(report, "2. pressing Send with %d screenshots, one included (%d rounds each):\n", count, rounds);
    std::fprintf(report, "   until the sending page was drawn: median %.1f ms, longest %.1f ms (target 100)\n",
                 plain[plain.size() / 2], plain.back());
    std::fprintf(report,
                 "   the included one with an arrow, drawn on Send: median %.1f ms, longest %.1f ms\n",
                 marked[marked.size() / 2], marked.back());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t recording_mib = argc > 1 ? std::stoul(argv[1]) : 1024;
    const int screenshots = argc > 2 ? std::stoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 10;

    char folder_template[] = "/tmp/lumivane-send-bench-XXXXXX";
    const fs::path folder = mkdtemp(folder_template);
    // The worker's console: one line per chunk read, not for the terminal.
    std::fflush(stdout);
    const int terminal = dup(1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    close(quiet);
    report = fdopen(terminal, "w");
    std::setvbuf(report, nullptr, _IOLBF, 0);

    int result = 0;
    try {
        stand_in_service service(folder);
        // Each measurement in a child of its own, so that the first one's peak memory is its own.
        const auto measure = [&](const std::function<void()>& step) {
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                int code = 0;
                try {
                    step();
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
                    code = 1;
                }
                std::fflush(nullptr);
                _exit(code);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                result = 1;
            }
        };
        measure([&] { large_recording(folder, service.base_url(), recording_mib); });
        measure([&] { many_screenshots(folder, service.base_url(), screenshots, rounds); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        result = 1;
    }
    std::fclose(report);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}
