// What the program costs beside a game: processor time of the program (and of the X server that
// shows its frames) and frames shown per second, over a span of seconds, in three situations: at rest
// on the image editor, at rest on the create-issue form with the text cursor in the description,
// and while the pointer moves over the window. Each situation runs twice: with the sleeping frame
// loop, and with the loop drawing back to back as it once did (LUMIVANE_BENCH_UNPACED_LOOP=1).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/idle_cost_bench [SECONDS=10]
//
// Frames are counted by a small library loaded into the program (swap_counter.cpp).

#include "foundation/file_helpers.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stb_image_write.h>

#include <atomic>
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

double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) {
        return 0.0;
    }
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t at = after_name + 2; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[at];
        }
    }
    // Fields 14 and 15 of the file (user and system time); the list starts at field 3.
    const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The X server of DISPLAY, from its lock file; 0 when it cannot be told.
pid_t x_server_pid() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') {
        return 0;
    }
    std::ifstream lock("/tmp/.X" + std::string(display + 1).substr(0, std::string(display + 1).find('.')) + "-lock");
    long pid = 0;
    lock >> pid;
    return static_cast<pid_t>(pid);
}

// A counter of shown frames shared with the program through a file.
class frame_counter {
public:
    explicit frame_counter(const fs::path& file) : path_(file) {
        const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0 || ftruncate(descriptor, sizeof(std::uint64_t)) != 0) {
            std::perror("frame counter");
            std::exit(1);
        }
        void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        close(descriptor);
        count_ = static_cast<std::atomic<std::uint64_t>*>(mapped);
    }
    ~frame_counter() { munmap(count_, sizeof(std::uint64_t)); }
    std::uint64_t frames() const { return count_->load(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::atomic<std::uint64_t>* count_ = nullptr;
};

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

struct measured {
    double program_share = 0.0;  // of one core
    double server_share = 0.0;
    double frames_per_second = 0.0;
};

enum class situation { editor_at_rest, form_at_rest_with_cursor, pointer_moving };

measured run_situation(situation what, bool sleeping_loop, const fs::path& folder, const places& where,
                       const std::string& counter_library, std::chrono::seconds span) {
    test_support::temp_folder surroundings;
    frame_counter counter(surroundings.path() / "frames");
    fs::create_directories(surroundings.path() / "runtime");
    fs::permissions(surroundings.path() / "runtime", fs::perms::owner_all);
    fs::create_directories(surroundings.path() / "home");
    test_support::environment_changes env = {
        {"LD_PRELOAD", counter_library},
        {"LUMIVANE_BENCH_SWAP_COUNTER", counter.path().string()},
        {"XDG_RUNTIME_DIR", (surroundings.path() / "runtime").string()},
        {"HOME", (surroundings.path() / "home").string()},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
        {"LUMIVANE_BENCH_UNPACED_LOOP", sleeping_loop ? std::optional<std::string>() : std::string("1")},
    };
    test_support::child_process program({LUMIVANE_BINARY, "-D", folder.string(), "-N", "ns", "-A", "key", "-V", "v1",
                                         "-B", "b1", "-S", "s1", "-U", "http://127.0.0.1:9"},
                                        env);
    std::optional<std::string> window;
    test_support::wait_until([&] {
        window = test_support::find_window("Lumivane Issue Reporter", program.pid());
        return window.has_value() || !program.running();
    });
    if (!window) {
        std::fprintf(stderr, "the program showed no window: %s\n", program.err().c_str());
        std::exit(1);
    }
    test_support::move_pointer(*window, 10, 10);
    if (what == situation::form_at_rest_with_cursor) {
        test_support::click_at(*window, where.create_issue_x, where.create_issue_y);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        test_support::click_at(*window, where.description_x, where.description_y);
        test_support::move_pointer(*window, 10, 10);
    }
    // Start-up's own work (fonts, first scan, notification attempts) is not what is measured.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const pid_t server = x_server_pid();
    const double program_before = cpu_seconds(program.pid());
    const double server_before = server != 0 ? cpu_seconds(server) : 0.0;
    const std::uint64_t frames_before = counter.frames();
    const auto start = clock_type::now();
    if (what == situation::pointer_moving) {
        move_pointer_around(*window, span);
    } else {
        std::this_thread::sleep_for(span);
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    measured result;
    result.program_share = (cpu_seconds(program.pid()) - program_before) / seconds;
    result.server_share = server != 0 ? (cpu_seconds(server) - server_before) / seconds : 0.0;
    result.frames_per_second = static_cast<double>(counter.frames() - frames_before) / seconds;

    test_support::key_down(*window, "Escape");
    test_support::key_up(*window, "Escape");
    if (!program.wait(std::chrono::seconds(10))) {
        program.kill_now();
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds span(argc > 1 ? std::atoi(argv[1]) : 10);
    test_support::temp_folder captures;
    write_screenshot(captures.path() / "shot-20250107T101500Z.png");
    std::ofstream(captures.path() / "game-20250107T101500Z.log") << "[game] level loaded\n";
    const places where = learn_places(captures.path());

    std::printf("Over %lld s, under %s. CPU in %% of one core (program, X server); frames shown per second.\n",
                static_cast<long long>(span.count()), std::getenv("DISPLAY"));
    std::printf("%-40s %24s %24s\n", "", "sleeping loop", "drawing back to back");
    const struct {
        situation what;
        const char* name;
    } rows[] = {{situation::editor_at_rest, "at rest on the image editor"},
                {situation::form_at_rest_with_cursor, "at rest on the form, cursor in a field"},
                {situation::pointer_moving, "pointer moving over the window"}};
    for (const auto& row : rows) {
        const measured sleeping = run_situation(row.what, true, captures.path(), where, SWAP_COUNTER_LIBRARY, span);
        const measured before = run_situation(row.what, false, captures.path(), where, SWAP_COUNTER_LIBRARY, span);
        std::printf("%-40s %6.1f%% %6.1f%% %6.1f fps  %6.1f%% %6.1f%% %6.1f fps\n", row.name,
                    100.0 * sleeping.program_share, 100.0 * sleeping.server_share, sleeping.frames_per_second,
                    100.0 * before.program_share, 100.0 * before.server_share, before.frames_per_second);
        std::fflush(stdout);
    }
    return 0;
}
