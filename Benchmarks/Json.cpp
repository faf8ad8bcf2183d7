// Reading a large JSON text of mixed records with the library's reader, beside nlohmann's
// own json::parse of the same text: the reader's depth bound and exact whole numbers are
// measured as their cost over the parse they build on. Compare the two in one run, e.g.
//   bench_Json --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//              --benchmark_report_aggregates_only=true
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// About `size` bytes of records of every kind of value: texts (some escaped, some not
// ASCII), integers, fractions, exponents, booleans, null, and nested lists and objects.
std::string mixedDocument(std::size_t size) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    std::string text = "[";
    text.reserve(size + 1024);
    for (std::size_t i = 0; text.size() < size; ++i) {
        if (i > 0) text += ",\n";
        const auto n = next();
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(n % 100000) +
                " caf\xC3\xA9 \\\"quoted\\\" \\u00e9\",\"price\":" + std::to_string(n % 10000) + "." +
                std::to_string(n % 97) + ",\"ratio\":" + std::to_string(n % 1000) + "e-" + std::to_string(n % 9) +
                ",\"big\":" + std::to_string(n * 2654435761u) + ",\"active\":" + (n % 2 ? "true" : "false") +
                ",\"note\":null,\"tags\":[\"alpha\",\"beta\",\"gamma " + std::to_string(n % 13) +
                "\"],\"where\":{\"x\":" + std::to_string(static_cast<std::int64_t>(n % 2000) - 1000) +
                ",\"y\":[1,2,3,[4,5,{\"z\":-0.5}]],\"path\":\"/usr/share/orvo/" + std::to_string(n % 777) + "\"}}";
    }
    text += "]";
    return text;
}

const std::string& document() {
    static const std::string text = mixedDocument(10u << 20);
    return text;
}

void ReadMixedDocument(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ReadMixedDocument)->Unit(benchmark::kMillisecond);

void ReadMixedDocumentWithNlohmann(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ReadMixedDocumentWithNlohmann)->Unit(benchmark::kMillisecond);

// The separate pass over the text that checks its depth alone, which reading no longer makes.
void ScanDepthOfMixedDocument(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::exceedsDepth(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScanDepthOfMixedDocument)->Unit(benchmark::kMillisecond);

}  // namespace
