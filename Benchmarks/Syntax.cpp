// Highlighting a large file: the whole token list when the file opens, and the tokens of
// the visible part, asked again on every scroll.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "OrvoCore/Syntax.hpp"
#include "Platform/Text.hpp"

namespace {

using OrvoCore::Token;
namespace Syntax = OrvoCore::Syntax;

// Sample files are made by repeating a short snippet up to a common size; the benchmarks then
// tokenize them whole or cut a visible range out of a finished token list. Each sample is a
// function static that lives until the program ends, so registration can hand out plain pointers
// to it. JavaScript is tokenized both as a UTF-8 string and as UTF-16 units. The benchmarks are
// registered during static initialization, ahead of the run.
constexpr std::size_t fileBytes = 4 << 20;  // about 4 MiB

// Only whole copies are added, so the text ends where a snippet ends and can pass the size by less
// than one snippet: a piece of 4 bytes and a size of 10 give 12. The extra room reserved covers
// this. The piece must not be empty, or the loop would not end.
std::string repeatTo(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

const std::string& javaScript() {
    static const std::string text = repeatTo(
        "// Renders one row of the list.\n"
        "export async function renderRow(item, index) {\n"
        "  const label = `${item.title} (${index + 1})`;\n"
        "  if (item.count > 0x1F && item.ratio < 3.5e-2) {\n"
        "    return { label, badge: \"new\", ok: true, value: null };\n"
        "  }\n"
        "  /* fall back to the plain row */\n"
        "  let node = new RowView(label, 'plain', 42);\n"
        "  return await node.render();\n"
        "}\n",
        fileBytes);
    return text;
}

// The script and style elements put code of two other languages inside the markup, so their
// contents take part in the measurement.
const std::string& html() {
    static const std::string text = repeatTo(
        "<div class=\"row\" data-id='42'>\n"
        "  <!-- a row -->\n"
        "  <a href=\"https://example.com/a?b=c\" target=\"_blank\">Link &amp; text</a>\n"
        "  <script>if (x) { render(\"row\", 1); } // go\n</script>\n"
        "  <style>.row { margin: 10px; } @media print { a { color: red } }</style>\n"
        "</div>\n",
        fileBytes);
    return text;
}

const std::string& markdown() {
    static const std::string text = repeatTo(
        "# Release notes\n"
        "\n"
        "Some text with `inline code` and a [link](https://example.com/page).\n"
        "- first item\n"
        "12. numbered item with ![image](a.png)\n"
        "> a quote line\n"
        "```swift\n"
        "let x = 1\n"
        "```\n",
        fileBytes);
    return text;
}

// The text comes by pointer, so that registering a case stores an address and not a copy of the
// whole sample.
void tokensOfText(benchmark::State& state, const std::string* text, const char* language) {
    const auto& chosen = Syntax::named(language);
    std::size_t count = 0;
    for (auto _ : state) {
        // The list is created and destroyed within the pass, so the time includes its memory.
        auto tokens = Syntax::tokens(*text, chosen);
        count = tokens.size();
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
    state.counters["tokens"] = static_cast<double>(count);
}

void tokensOfBuffer(benchmark::State& state, const std::string* text, const char* language) {
    // Converted before the loop, so the time covers tokenizing alone.
    const std::u16string units = Platform::Text::toUtf16(*text);
    const auto& chosen = Syntax::named(language);
    for (auto _ : state) {
        auto tokens = Syntax::tokens(units, chosen);
        benchmark::DoNotOptimize(tokens.data());
    }
    // A unit has two bytes, so a pass over this ASCII sample counts twice the bytes of the UTF-8
    // case; compare the two by time, not by byte rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * units.size() * sizeof(char16_t)));
}

// The tokens of a screenful (about 60 lines of 50 units) at random places in the file.
void slice(benchmark::State& state) {
    const std::u16string units = Platform::Text::toUtf16(javaScript());
    const auto tokens = Syntax::tokens(units, Syntax::named("JavaScript"));
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::int64_t> place(0, static_cast<std::int64_t>(units.size()));
    // Places are drawn ahead, which keeps the random generator out of the timed loop.
    std::vector<std::int64_t> lowers(4096);
    for (auto& lower : lowers) lower = place(rng);
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        // The mask wraps the position because 4096 is a power of two: pass 4095 uses the last
        // place and pass 4096 the first again. The list's size and the mask have to change
        // together.
        const std::int64_t lower = lowers[i++ & 4095];
        const auto range = Syntax::slice(tokens, lower, lower + 3000);
        // The bounds are positions in the token list, so their difference is the number of tokens
        // in view.
        found += range.upper - range.lower;
        benchmark::DoNotOptimize(range);
    }
    state.counters["tokens_in_file"] = static_cast<double>(tokens.size());
    state.counters["tokens_per_view"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// The constant exists for its initializer, which does the registering. Taking the addresses builds
// all three samples at start-up, even when a filter later leaves their benchmarks out.
const bool registered = [] {
    benchmark::RegisterBenchmark("Syntax.tokens/JavaScript text 4MiB", tokensOfText, &javaScript(), "JavaScript")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Syntax.tokens/JavaScript UTF-16 4MiB", tokensOfBuffer, &javaScript(), "JavaScript")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Syntax.tokens/HTML text 4MiB", tokensOfText, &html(), "HTML")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Syntax.tokens/Markdown text 4MiB", tokensOfText, &markdown(), "Markdown")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Syntax.slice/screenful of a 4MiB file", slice);
    return true;
}();

}  // namespace
