// Per-keystroke search scoring: one prepared query against many prepared titles, and
// against long bodies such as notes and clipboard texts.
#include "OrvoCore/SearchIndex.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counts every allocation in the process, to show that the byte path makes none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Keys, bodies and queries are prepared before the timed loops, so a pass holds only scoring; one
// benchmark times the preparing of a key itself. The replaced global operator new adds to a shared
// counter, which the key benchmarks read before and after their loop to report allocations per
// key. Random texts use fixed seeds and so repeat from run to run. The long bodies are built at
// their first use and then kept for both cases that search them.
std::atomic<long long> allocations{0};
}
// The default array form of new calls this one, so arrays are counted too. A request for zero
// bytes asks malloc for one, because malloc may answer zero with null, while operator new has to
// return a real pointer or throw.
void* operator new(std::size_t size) {
    // Relaxed order is enough: only the total matters, and no other data is handed over through
    // the counter.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory came from malloc, so it has to go back through free. The sized form below does the
// same, as the compiler may call either.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using OrvoCore::SearchBody;
using OrvoCore::SearchKey;
using OrvoCore::SearchQuery;

std::vector<SearchKey> makeKeys(bool ascii, std::size_t count) {
    static const std::vector<std::string> asciiWords = {
        "Google", "Docs", "Visual", "Studio", "Code", "Slack", "Notion", "Figma", "Calendar", "Mail",
        "Spotify", "Music", "Photos", "Terminal", "Notes", "Trello", "Jira", "GitHub", "Desktop", "Chat",
        "Zoom", "Meet", "Drive", "Sheets", "Linear", "Obsidian", "Reader", "Weather", "Maps", "Console"};
    static const std::vector<std::string> otherWords = {
        "Caf\xC3\xA9", "\xC3\x9C" "bersicht", "R\xC3\xA9sum\xC3\xA9", "\xE6\x9D\xB1\xE4\xBA\xAC",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", "Z\xC3\xBCrich", "Docs", "Notes", "Mail"};
    const auto& words = ascii ? asciiWords : otherWords;
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> wordCount(1, 4);
    std::vector<SearchKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        for (int w = wordCount(rng); w > 0; --w) {
            if (!title.empty()) title += " ";
            title += words[pick(rng)];
        }
        // The second list also holds plain words such as "Docs", so a title could come out as pure
        // ASCII; the accented letter at the end rules that out.
        if (!ascii) title += " \xC3\xA9";
        keys.emplace_back(title);
    }
    return keys;
}

// Benchmarks choose a query by its position here, so a new order changes what each argument
// measures, and a shorter list must not leave an argument past its end.
const char* const queries[] = {"g", "docs", "gd", "stu", "vsc", "xq"};

// The first argument is the position of the query, the second the number of keys.
void scoreKeys(benchmark::State& state, bool ascii) {
    const auto keys = makeKeys(ascii, static_cast<std::size_t>(state.range(1)));
    const SearchQuery query(queries[state.range(0)]);
    state.SetLabel(queries[state.range(0)]);
    // Read after the keys and the query are built, so their allocations stay out of the result.
    long long before = allocations.load();
    for (auto _ : state) {
        int matched = 0;
        for (const auto& key : keys)
            if (auto s = key.score(query)) matched += *s > 0.5;
        // Without a visible use of the sum, the compiler could drop the scoring.
        benchmark::DoNotOptimize(matched);
    }
    state.counters["allocs_per_key"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations() * keys.size()));
    // The rate divides keys by time and the inversion turns that over: 1,000,000 keys in 0.5 s are
    // 2,000,000 per second, shown as 0.5 microseconds per key.
    state.counters["seconds_per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * keys.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_KeyScoreAscii(benchmark::State& state) { scoreKeys(state, true); }
void BM_KeyScoreNonAscii(benchmark::State& state) { scoreKeys(state, false); }

BENCHMARK(BM_KeyScoreAscii)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {10000, 100000}})
    ->Unit(benchmark::kMicrosecond);
// Positions 1 and 4 are "docs" and "vsc".
BENCHMARK(BM_KeyScoreNonAscii)->ArgsProduct({{1, 4}, {10000}})->Unit(benchmark::kMicrosecond);

// 1,000 bodies of 64 KB of prose; the query occurs (inside words) near the end of each,
// or not at all.
const std::vector<SearchBody>& bodies() {
    static const std::vector<SearchBody> all = [] {
        static const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                      "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore"};
        std::mt19937 rng(5);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
        std::vector<SearchBody> out;
        out.reserve(1000);
        for (int b = 0; b < 1000; ++b) {
            std::string text;
            text.reserve(65536);
            // The last pass starts at 65471 bytes at most and adds up to 13; with the seven of the
            // ending that makes 65491, so the reserved space suffices.
            while (text.size() < 65536 - 64) {
                text += words[pick(rng)];
                text += (pick(rng) == 0) ? ".\n" : " ";
            }
            text += "xneedle";
            out.emplace_back(text);
        }
        return out;
    }();
    return all;
}

void BM_BodyScore1000x64KB(benchmark::State& state) {
    const auto& all = bodies();
    const SearchQuery query(state.range(0) == 0 ? "needle" : "absent words");
    state.SetLabel(state.range(0) == 0 ? "found inside a word" : "not found");
    for (auto _ : state) {
        int matched = 0;
        for (const auto& body : all)
            if (body.score(query)) ++matched;
        benchmark::DoNotOptimize(matched);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1000 * 65536);
}
BENCHMARK(BM_BodyScore1000x64KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BodyScoreManyOccurrences(benchmark::State& state) {
    std::string text;
    // This makes 65536 characters with 16384 matches, none at the start of a word, since an x
    // precedes each.
    for (int i = 0; i < 16384; ++i) text += "xbar";
    const SearchBody body(text);
    const SearchQuery query("bar");
    for (auto _ : state) benchmark::DoNotOptimize(body.score(query));
}
BENCHMARK(BM_BodyScoreManyOccurrences);

void BM_PrepareKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SearchKey("Visual Studio Code"));
}
BENCHMARK(BM_PrepareKey);

}  // namespace
