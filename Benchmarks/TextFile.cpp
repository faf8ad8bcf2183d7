// Decoding a large file, building a line index over it and editing near its top.
#include "OrvoCore/TextFile.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Decoding gets generated code lines that end in a two-byte character, with LF or CRLF endings;
// the line index gets UTF-16 texts of 40 letters and a newline per line. All input is built before
// the timed loops. The two replace benchmarks keep editing one index, so their edits must not let
// it grow from pass to pass: one inserts and removes by turns, the other exchanges one unit for
// one.
std::string manyLines(std::size_t lines, std::string_view ending) {
    std::string text;
    text.reserve(lines * 48);
    for (std::size_t i = 0; i < lines; ++i) {
        text += "let value = compute(" + std::to_string(i) + ") // caf\xC3\xA9";
        text += ending;
    }
    return text;
}

void DecodeUtf8(benchmark::State& state) {
    const std::string data = manyLines(static_cast<std::size_t>(state.range(0)), "\n");
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::TextFile::decode(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
// The argument is a number of lines, not bytes: 1,048,576 of them.
BENCHMARK(DecodeUtf8)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void DecodeCrlf(benchmark::State& state) {
    const std::string data = manyLines(static_cast<std::size_t>(state.range(0)), "\r\n");
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::TextFile::decode(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(DecodeCrlf)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BuildLineIndex(benchmark::State& state) {
    const std::u16string units(static_cast<std::size_t>(state.range(0)), u'a');
    std::u16string text = units;
    // Newlines fall at 40, 81, 122 and so on.
    for (std::size_t i = 40; i < text.size(); i += 41) text[i] = u'\n';
    for (auto _ : state) benchmark::DoNotOptimize(OrvoCore::LineIndex(text));
}
BENCHMARK(BuildLineIndex)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// A keystroke near the top of a million-line text: the later starts all shift.
void ReplaceNearTop(benchmark::State& state) {
    std::u16string text(41'000'000, u'a');
    for (std::size_t i = 40; i < text.size(); i += 41) text[i] = u'\n';
    OrvoCore::LineIndex index(text);
    bool insert = true;
    for (auto _ : state) {
        // The range from 5 to 5 is empty and so inserts; from 5 to 6 takes that unit out again.
        // After every second pass the length is back at its start.
        if (insert) index.replace(5, 5, u"x", 1); else index.replace(5, 6, u"", 0);
        insert = !insert;
    }
}
BENCHMARK(ReplaceNearTop)->Unit(benchmark::kMicrosecond);

void ReplaceSameLength(benchmark::State& state) {
    std::u16string text(41'000'000, u'a');
    for (std::size_t i = 40; i < text.size(); i += 41) text[i] = u'\n';
    OrvoCore::LineIndex index(text);
    // One unit replaces one, so no later line start moves, unlike in the benchmark above.
    for (auto _ : state) index.replace(5, 6, u"y", 1);
}
BENCHMARK(ReplaceSameLength)->Unit(benchmark::kMicrosecond);

}  // namespace
