// Result layouts with 10,000 cards or rows: building them, and what runs on every scroll
// step, mouse move and arrow key (visible band, hit test, arrow move).
#include "OrvoCore/Layouts.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using OrvoCore::GridLayout;
using OrvoCore::ListLayout;

std::vector<OrvoCore::LayoutGroup> groups() {
    std::vector<OrvoCore::LayoutGroup> all;
    for (int i = 0; i < 100; ++i) all.push_back({i % 2 ? "Section" : "", 100});
    return all;
}

void gridBuild(benchmark::State& state) {
    const auto input = groups();
    for (auto _ : state) benchmark::DoNotOptimize(GridLayout(input, 900, 5, 1.5, 12));
}

void gridScroll(benchmark::State& state) {
    const GridLayout grid(groups(), 900, 5, 1.5, 12);
    const double middle = grid.height / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid.visible(middle, middle + 700));
        benchmark::DoNotOptimize(grid.index(300, middle + 50));
        benchmark::DoNotOptimize(grid.move(5000, 0, 1));
    }
}

void listScroll(benchmark::State& state) {
    const ListLayout list(groups());
    const double middle = list.height / 2;
    for (auto _ : state) benchmark::DoNotOptimize(list.visible(middle, middle + 700));
}

}  // namespace

BENCHMARK(gridBuild);
BENCHMARK(gridScroll);
BENCHMARK(listScroll);

