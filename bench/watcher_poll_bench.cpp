// How long one frame waits in directory_watcher::poll: on an idle capture folder (the 1 ms
// time-out) and with a change waiting (at once).

#include "app/directory_watcher.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct capture_folder {
    std::filesystem::path path;
    capture_folder() {
        std::string pattern = "/tmp/lumivane-bench-XXXXXX";
        path = mkdtemp(pattern.data());
    }
    ~capture_folder() { std::filesystem::remove_all(path); }
};

void idle_folder(benchmark::State& state) {
    capture_folder folder;
    issue_reporter::directory_watcher watcher(folder.path.string());
    watcher.start();
    while (watcher.poll()) {
    }
    std::int64_t reported = 0;
    for (auto _ : state) {
        reported += watcher.poll() ? 1 : 0;
    }
    state.counters["changes"] = static_cast<double>(reported);
}
BENCHMARK(idle_folder)->Unit(benchmark::kMicrosecond)->UseRealTime();

void one_new_file_per_frame(benchmark::State& state) {
    capture_folder folder;
    issue_reporter::directory_watcher watcher(folder.path.string());
    watcher.start();
    while (watcher.poll()) {
    }
    std::int64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(folder.path / ("shot" + std::to_string(frame++) + ".png")) << "x";
        state.ResumeTiming();
        benchmark::DoNotOptimize(watcher.poll());
    }
}
BENCHMARK(one_new_file_per_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
