// What one look of the rescan thread at the capture folder costs (directory_watcher::poll without
// waiting): on a still folder, over a game's own files made and removed since the last look (taken
// and dropped), and with a new capture waiting.

#include "app/directory_watcher.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct capture_folder {
    std::filesystem::path path;
    issue_reporter::directory_watcher watcher;

    capture_folder() : path(made()), watcher(path.string()) {
        watcher.start();
        while (watcher.poll(0)) {
        }
    }
    ~capture_folder() { std::filesystem::remove_all(path); }

    static std::filesystem::path made() {
        std::string pattern = "/tmp/lumivane-bench-XXXXXX";
        return mkdtemp(pattern.data());
    }
};

void still_folder(benchmark::State& state) {
    capture_folder folder;
    std::int64_t reported = 0;
    for (auto _ : state) {
        reported += folder.watcher.poll(0) ? 1 : 0;
    }
    state.counters["changes"] = static_cast<double>(reported);
}
BENCHMARK(still_folder)->Unit(benchmark::kMicrosecond);

// A game's cache file made and removed this many times between two looks.
void game_files(benchmark::State& state) {
    capture_folder folder;
    const std::filesystem::path cache = folder.path / "shader.cache";
    std::int64_t reported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            std::ofstream(cache) << "x";
            std::filesystem::remove(cache);
        }
        state.ResumeTiming();
        reported += folder.watcher.poll(0) ? 1 : 0;
    }
    state.counters["changes"] = static_cast<double>(reported);
}
BENCHMARK(game_files)->Arg(1)->Arg(4)->Arg(100)->Unit(benchmark::kMicrosecond);

void new_capture(benchmark::State& state) {
    capture_folder folder;
    std::int64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(folder.path / ("shot" + std::to_string(frame++) + ".png")) << "x";
        state.ResumeTiming();
        benchmark::DoNotOptimize(folder.watcher.poll(0));
    }
}
BENCHMARK(new_capture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
