// How long a merge of a large capture folder's scan takes: a long play test leaves thousands of
// screenshots, recordings and logs, and the list is merged again at every change of the folder.
// The scan is handed over as the program hands over a fresh one, by moving it in.
#include "state/attachment_index.h"
#include "state/issue_window.h"
#include "state/shared_state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace issue_reporter;

constexpr int capture_count = 10000;

// One capture every 20 seconds over about 55 hours: screenshots, recordings and logs, a few of
// them in "sent" and "temp", about 3,300 distinct display dates.
std::vector<fs::path> large_scan() {
    static const char* const kinds[] = {"screenshot", "recording", "game"};
    static const char* const extensions[] = {".png", ".webm", ".log"};
    std::vector<fs::path> files;
    files.reserve(capture_count);
    for (int i = 0; i < capture_count; ++i) {
        const long seconds = 20L * i;
        char name[96];
        std::snprintf(name, sizeof name, "%s-202501%02ldT%02ld%02ld%02ldZ%s", kinds[i % 3], 1 + seconds / 86400,
                      seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, extensions[i % 3]);
        const char* folder = i % 10 == 0 ? "sent" : (i % 97 == 0 ? "temp" : "");
        files.push_back(fs::path("/home/tester/captures") / folder / name);
    }
    return files;
}

void empty_the_list() {
    std::lock_guard<std::mutex> lock(state_mutex);
    clear_attachments();
    capture_dates.clear();
}

void merge_into_a_list_that_knows_every_file(benchmark::State& state) {
    issue_window ui;
    const std::vector<fs::path> scan = large_scan();
    empty_the_list();
    ui.refresh_attachments(scan);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<fs::path> fresh_scan = scan;
        state.ResumeTiming();
        ui.refresh_attachments(std::move(fresh_scan));
    }
    state.counters["items"] = static_cast<double>(attachments.size());
}

void merge_new_files_into_an_empty_list(benchmark::State& state) {
    issue_window ui;
    const std::vector<fs::path> scan = large_scan();
    for (auto _ : state) {
        state.PauseTiming();
        empty_the_list();
        std::vector<fs::path> fresh_scan = scan;
        state.ResumeTiming();
        ui.refresh_attachments(std::move(fresh_scan));
    }
    state.counters["items"] = static_cast<double>(attachments.size());
    state.counters["dates"] = static_cast<double>(capture_dates.size());
}

BENCHMARK(merge_into_a_list_that_knows_every_file)->Unit(benchmark::kMillisecond);
BENCHMARK(merge_new_files_into_an_empty_list)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
