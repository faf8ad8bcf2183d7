// Stitching scrolled screenshots: one step between two frames of a screen region, for a
// page of ordinary content scrolled by 120 rows, and for nearly uniform frames (a blank
// page with one changed row, and the same with grain), where every shift has to be
// compared far down the frame.
#include "OrvoCore/ScrollStitch.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using OrvoCore::ScrollStitch;

// A page of text-like rows: blank lines and lines of dark strokes on a light ground.
std::vector<std::uint8_t> page(std::int64_t width, std::int64_t height) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 240);
    for (std::int64_t y = 0; y < height; ++y) {
        if ((y / 12) % 3 == 2) continue;  // spacing between lines of text
        for (std::int64_t x = 0; x < width; ++x)
            if (random() % 5 == 0) pixels[static_cast<std::size_t>(y * width + x)] = 30;
    }
    return pixels;
}

ScrollStitch::Gray window(const std::vector<std::uint8_t>& pixels, std::int64_t width, std::int64_t offset,
                          std::int64_t height) {
    auto first = pixels.begin() + offset * width;
    return ScrollStitch::Gray(width, height, std::vector<std::uint8_t>(first, first + height * width));
}

void typical(benchmark::State& state) {
    const std::int64_t width = state.range(0), height = state.range(1);
    const std::vector<std::uint8_t> pixels = page(width, height + 200);
    const ScrollStitch::Gray a = window(pixels, width, 0, height), b = window(pixels, width, 120, height);
    for (auto _ : state) benchmark::DoNotOptimize(ScrollStitch::step(a, b, ScrollStitch::minOverlap));
}

void uniform(benchmark::State& state) {
    const std::int64_t width = state.range(0), height = state.range(1);
    const ScrollStitch::Gray a(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 128));
    ScrollStitch::Gray b = a;
    for (int x = 0; x < 3; ++x) b.pixels[static_cast<std::size_t>(height / 2 * width + x)] = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ScrollStitch::step(a, b, ScrollStitch::minOverlap));
}

// Blank frames with grain: no two rows alike byte for byte, every row equal within the
// threshold. The worst case: every shift compares half the frame.
void grainy(benchmark::State& state) {
    const std::int64_t width = state.range(0), height = state.range(1);
    std::mt19937 random(11);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (auto& p : pixels) p = static_cast<std::uint8_t>(120 + random() % 16);
    const ScrollStitch::Gray a(width, height, pixels);
    ScrollStitch::Gray b = a;
    for (int x = 0; x < 3; ++x) b.pixels[static_cast<std::size_t>(height / 2 * width + x)] = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ScrollStitch::step(a, b, ScrollStitch::minOverlap));
}

}  // namespace

BENCHMARK(typical)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond);
BENCHMARK(uniform)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(grainy)->Args({1440, 900})->Args({2880, 1800})->Unit(benchmark::kMillisecond)->Iterations(1);

