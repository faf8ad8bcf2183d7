// Ranking a launcher list: the query form scores every item with Fuzzy::score over its
// title and keywords, adds the usage boost and sorts.
#include "OrvoCore/Ranker.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string id;
    std::string title;
    std::vector<std::string> keywords;
};

// Fixed seed, so each query ranks the same items. Words are picked independently, and a keyword
// may repeat a title word or the other keyword.
std::vector<Item> makeItems(std::size_t count) {
    static const std::vector<std::string> words = {
        "Google", "Docs", "Visual", "Studio", "Code", "Slack", "Notion", "Figma", "Calendar", "Mail",
        "Spotify", "Music", "Photos", "Terminal", "Notes", "Caf\xC3\xA9", "Z\xC3\xBCrich", "Reader", "Maps"};
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> wordCount(1, 3);
    std::vector<Item> items;
    for (std::size_t i = 0; i < count; ++i) {
        Item item{"item" + std::to_string(i), "", {}};
        for (int w = wordCount(rng); w > 0; --w) item.title += (item.title.empty() ? "" : " ") + words[pick(rng)];
        item.keywords = {words[pick(rng)], words[pick(rng)]};
        items.push_back(std::move(item));
    }
    return items;
}

void BM_RankQuery5000(benchmark::State& state) {
    const auto items = makeItems(5000);
    OrvoCore::UsageStats stats;
    // A fixed time rather than the clock keeps the age of every recorded use the same from run to
    // run.
    const Platform::Date now{1'750'000'000};
    // Gives every seventh item one use, 715 of the 5000, with item i used i minutes before now.
    // The ages run from zero to about three and a half days.
    for (std::size_t i = 0; i < items.size(); i += 7) stats.record(items[i].id, Platform::Date{now.secondsSince1970 - i * 60.0});
    static const char* const queries[] = {"", "d", "doc", "vsc"};
    const std::string query = queries[state.range(0)];
    // The empty query gets a visible label, since an empty one would show nothing in the report.
    state.SetLabel(query.empty() ? "(empty)" : query);
    for (auto _ : state) {
        // The explicit reference return types matter: without them each lambda would return a
        // copy, and the benchmark would also measure copying strings and keyword lists.
        auto ranked = OrvoCore::Ranker::rank(
            items, query, stats, now, [](const Item& i) -> const std::string& { return i.id; },
            [](const Item& i) -> const std::string& { return i.title; },
            [](const Item& i) -> const std::vector<std::string>& { return i.keywords; });
        benchmark::DoNotOptimize(ranked);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}
// Both ends are included, so the range must cover exactly the indices of queries.
BENCHMARK(BM_RankQuery5000)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
