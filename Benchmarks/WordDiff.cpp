// Word diffs of AI rewrites: a small edit in a long text, and the largest middles the
// diff accepts.
#include "OrvoCore/AIMenu.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Diffs run on generated word lists and on one short paragraph, all built before the timed loops.
// The generated words repeat with the modulus, and the step sets their order: a count of 4,
// modulus 3 and step 2 give "w0 w2 w1 w0 ", with a space at the end.
std::string words(int count, int modulus, int step) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "w" + std::to_string((i * step) % modulus) + " ";
    return text;
}

void SmallEditInLongText(benchmark::State& state) {
    std::string oldText = words(20000, 500, 1);
    std::string newText = oldText;
    newText.replace(newText.size() / 2, 3, "edited");
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::WordDiff::diff(oldText, newText));
}
BENCHMARK(SmallEditInLongText)->Unit(benchmark::kMillisecond);

// Two middles of 3000 tokens each (1500 words and their spaces).
void LargestMiddles(benchmark::State& state) {
    // Different first letters and last marks leave the two texts no common start or end.
    std::string oldText = "A" + words(1500, 97, 1);
    std::string newText = "B" + words(1500, 89, 7);
    // The mark replaces the last space: 1500 words, 1499 spaces and the mark make 3000 tokens.
    oldText.back() = '.';
    newText.back() = '!';
    // After this error the loop below makes no pass, so no time is reported for a wrong size.
    if (OrvoCore::WordDiff::tokenize(oldText).size() != OrvoCore::WordDiff::maxTokens) state.SkipWithError("not 3000 tokens");
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::WordDiff::diff(oldText, newText));
}
BENCHMARK(LargestMiddles)->Unit(benchmark::kMillisecond);

void Paragraph(benchmark::State& state) {
    const std::string oldText =
        "Their going to the meeting tomorow, but they hasn't read the report yet. Can you sent it to them before noon?";
    const std::string newText =
        "They're going to the meeting tomorrow, but they haven't read the report yet. Can you send it to them before noon?";
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::AIMenu::diffPairs(oldText, newText));
}
BENCHMARK(Paragraph)->Unit(benchmark::kMicrosecond);

}  // namespace
