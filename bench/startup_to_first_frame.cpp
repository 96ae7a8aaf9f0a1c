// Times the whole program from its start to the first frame on screen, on the current X display.
//
//   startup_to_first_frame PROGRAM [RUNS]
//
// Each run starts the program on a fresh capture folder, finds its window and reads the window's
// centre pixel until it is no longer the black of a window that was never drawn, then ends it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn, so the program starts with this tool's environment, including the DISPLAY
// that XOpenDisplay(nullptr) in main also reads.
extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// find_window compares each window's name with this title byte for byte, so a window that has no
// name yet, or has another title, is never taken for the program's.
constexpr const char* window_title = "Lumivane Issue Reporter";

// Depth-first search under `parent` for the first viewable window with the title. Each child is
// checked before its own children, and the search stops at the first match. A window with the
// right name that is not mapped yet is passed over, so the caller keeps polling until it is shown.
std::optional<Window> find_window(Display* display, Window parent) {
    Window root = 0;
    Window parent_of = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query counts as a branch with no match.
    if (XQueryTree(display, parent, &root, &parent_of, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    // The `!found` test ends the loop as soon as this child or any window below it has matched.
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        // A window without a name is not compared here, but its children are still searched below.
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes;
            if (std::strcmp(name, window_title) == 0 && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            // Only the Window id is kept, so the name is released at once, whether it matched or
            // not.
            XFree(name);
        }
        if (!found) {
            found = find_window(display, children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Reads one pixel at the window's centre: for a 200 x 100 window, the pixel at (100, 50). Any
// colour in the low 24 bits counts as a first frame. A failed read counts as not drawn, and the
// caller asks again on its next turn.
bool drawn(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFFU) != 0;
}

// One run: milliseconds from the start of the process to its first frame, or nothing on a time-out.
std::optional<double> one_run(Display* display, const std::string& program) {
    // The name carries this tool's pid, so every run of one invocation uses the same folder. The
    // remove_all at the end of each run makes it fresh for the next run.
    const auto folder = std::filesystem::temp_directory_path() / ("startup_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // -D gives the program the run's capture folder. The other switches are fixed, so every run
    // starts alike.
    std::vector<std::string> arguments = {program, "-D", folder.string(), "-N", "ns", "-A", "key", "-V", "v1",
                                          "-B", "b1", "-S", "s1", "-U", "http://127.0.0.1:9"};
    // argv points into `arguments`, which must outlive the posix_spawn call.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's standard output and error go to /dev/null, so its lines do not mix with this
    // tool's figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // The clock starts before posix_spawn, so the time includes process creation and the program's
    // loading.
    const auto start = clock_type::now();
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        // A program that cannot be started ends the whole benchmark with status 2, the same status
        // as a usage error.
        std::exit(2);
    }

    std::optional<double> elapsed;
    std::optional<Window> window;
    // The 30 s count from the spawn, including the time spent finding the window. The message in
    // main names the same figure.
    const auto deadline = start + std::chrono::seconds(30);
    while (clock_type::now() < deadline) {
        // Once found, the window is kept, so later turns only read its pixel and skip the tree
        // search.
        if (!window) {
            window = find_window(display, DefaultRootWindow(display));
        }
        if (window && drawn(display, *window)) {
            elapsed = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
            break;
        }
        // Polling every 0.5 ms keeps the overshoot past the first frame to about that much, plus
        // the time of the X requests themselves.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The program is ended and reaped whether or not a frame was seen.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(folder);
    // Let the window's removal reach the server before the next run looks for a window.
    XSync(display, False);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [RUNS]\n", argv[0]);
        return 2;
    }
    // A RUNS argument below 1, or one that is not a number (atoi gives 0), gives 1 run through
    // std::max. Without the argument there are 10 runs.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto elapsed = one_run(display, argv[1]);
        // A single time-out ends the benchmark with status 1 and prints no figures.
        if (!elapsed) {
            std::fprintf(stderr, "run %d: no frame within 30 s\n", run + 1);
            return 1;
        }
        times.push_back(*elapsed);
    }
    XCloseDisplay(display);
    std::sort(times.begin(), times.end());
    // The median is the middle element after sorting. With 10 runs it is index 5, the upper of the
    // two middle values.
    std::printf("start-up to first frame over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs, times.front(),
                times[times.size() / 2], times.back());
    return 0;
}
