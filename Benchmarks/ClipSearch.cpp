// Clipboard search per keystroke over a history of 1,000 items: the first search builds
// the cached bodies, later keystrokes only run byte searches; items above the cached
// size are searched as text on every keystroke. Sealing and opening a typical item.
#include "OrvoCore/ClipSearch.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using OrvoCore::ClipItem;
using OrvoCore::ClipSearch;

std::vector<ClipItem> makeHistory(std::size_t count, std::size_t largeItems) {
    static const std::vector<std::string> words = {
        "meeting", "invoice", "https://example.com/path", "password", "lunch", "deploy", "Caf\xC3\xA9", "report",
        "quarterly", "numbers", "budget", "draft", "\xE6\x9D\xB1\xE4\xBA\xAC", "review", "tomorrow", "build"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> length(5, 200);
    std::vector<ClipItem> history;
    history.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (int w = length(rng); w > 0; --w) text += words[pick(rng)] + " ";
        if (i < largeItems) {
            while (text.size() <= 70000) text += text;
        }
        auto bytes = static_cast<std::int64_t>(text.size());
        history.emplace_back("item-" + std::to_string(i), ClipItem::Kind::text, std::move(text), std::nullopt,
                             std::string(i % 2 ? "Mail" : "Notes"), std::nullopt, Platform::Date{1740821400.0 + i},
                             false, bytes);
    }
    return history;
}

// The first keystroke: every body is built.
void BM_FirstSearch(benchmark::State& state) {
    auto history = makeHistory(1000, 0);
    for (auto _ : state) {
        ClipSearch search;
        benchmark::DoNotOptimize(search.search(history, "quartz", 50));
    }
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);

// Later keystrokes: bodies come from the cache. `range(0)` items are above the cached size.
void BM_Keystroke(benchmark::State& state) {
    auto history = makeHistory(1000, static_cast<std::size_t>(state.range(0)));
    ClipSearch search;
    search.search(history, "x", 1000);
    const char* queries[] = {"q", "qu", "qua", "quar", "quart", "quartz"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search.search(history, queries[i++ % 6], 50));
    }
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_SealAndOpen(benchmark::State& state) {
    OrvoCore::Sealer sealer(OrvoCore::Sealer::newKeyData());
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(state.range(0)), 0x41);
    for (auto _ : state) {
        auto sealed = sealer.seal(plain);
        benchmark::DoNotOptimize(sealer.open(sealed));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SealAndOpen)->Arg(1024)->Arg(64000);

}  // namespace
