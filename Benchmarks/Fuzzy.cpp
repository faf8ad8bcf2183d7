// Fuzzy scoring of one query against a launcher-sized list of titles, as on every
// keystroke of the catalog and launcher search.
#include "OrvoCore/Fuzzy.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds titles of one to four words. The fixed seed gives the same list on each run with the same
// standard library, so timings can be compared.
std::vector<std::string> makeTitles(bool ascii, std::size_t count) {
    static const std::vector<std::string> asciiWords = {
        "Google", "Docs", "Visual", "Studio", "Code", "Slack", "Notion", "Figma", "Calendar", "Mail",
        "Spotify", "Music", "Photos", "Terminal", "Notes", "Trello", "Jira", "GitHub", "Desktop", "Chat",
        "Zoom", "Meet", "Drive", "Sheets", "Linear", "Obsidian", "Reader", "Weather", "Maps", "Console"};
    // Some literals are split, as in "\xC3\x9C" "bersicht", because a hex escape takes in every
    // hex digit that follows: an unsplit "b" or "e" would become part of the escape.
    static const std::vector<std::string> otherWords = {
        "Caf\xC3\xA9", "\xC3\x9C" "bersicht", "R\xC3\xA9sum\xC3\xA9", "Na\xC3\xAFve", "\xE6\x9D\xB1\xE4\xBA\xAC",
        "\xE5\x9C\xB0\xE5\x9B\xB3", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
        "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0", "Z\xC3\xBCrich", "\xF0\x9F\x93\x9D", "Stra\xC3\x9F" "e",
        "Docs", "Notes", "Mail", "Kalender"};
    const auto& words = ascii ? asciiWords : otherWords;
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> wordCount(1, 4);
    std::vector<std::string> titles;
    titles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title;
        for (int w = wordCount(rng); w > 0; --w) {
            // w counts down, so the dash appears only in titles of four words, after the first: "A
            // - B C D". In a title of three words w is 3 while the title is still empty, and no
            // separator is added.
            if (!title.empty()) title += (w % 3 == 0) ? " - " : " ";
            title += words[pick(rng)];
        }
        if (!ascii && title.find('\x80') == std::string::npos) title += " \xC3\xA9";  // keep every title non-ASCII
        titles.push_back(std::move(title));
    }
    return titles;
}

// Picked by the benchmark argument, so the DenseRange bounds at the end of the file must match the
// indices 0 to 5.
const char* const queries[] = {"g", "docs", "gd", "stu", "vsc", "xq"};

void scoreList(benchmark::State& state, bool ascii) {
    const auto titles = makeTitles(ascii, 10000);
    const std::string query = queries[state.range(0)];
    state.SetLabel(query);
    for (auto _ : state) {
        // Counting the scores above 0.5 makes the result depend on every call, so none can be
        // optimized away. A title without a score adds nothing.
        int matched = 0;
        for (const auto& title : titles)
            if (auto s = OrvoCore::Fuzzy::score(query, title)) matched += *s > 0.5;
        benchmark::DoNotOptimize(matched);
    }
    // Counts titles, not passes over the list, so the reported rate is titles scored per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * titles.size()));
}

void BM_Score10kAsciiTitles(benchmark::State& state) { scoreList(state, true); }
void BM_Score10kNonAsciiTitles(benchmark::State& state) { scoreList(state, false); }

BENCHMARK(BM_Score10kAsciiTitles)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Score10kNonAsciiTitles)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
