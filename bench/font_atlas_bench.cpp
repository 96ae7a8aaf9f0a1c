// The font atlas build, the start-up cost to watch: all ten fonts rasterised as the first frame does.

#include "screens/font_set.h"

#include <benchmark/benchmark.h>

namespace {

void build_reporter_font_atlas(benchmark::State& state) {
    for (auto _ : state) {
        ImGuiContext* context = ImGui::CreateContext();
        issue_reporter::load_reporter_fonts(ImGui::GetIO());
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
        state.counters["atlas_width"] = width;
        state.counters["atlas_height"] = height;
        ImGui::DestroyContext(context);
    }
}
BENCHMARK(build_reporter_font_atlas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
