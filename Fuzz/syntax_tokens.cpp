// Highlighting arbitrary input in every language: tokens stay inside the text (or the
// requested range), come in order without overlaps and are never empty; `slice` finds
// exactly the tokens that touch a range; choosing a language for any name never fails.
//
// Input: the first byte picks how the rest becomes UTF-16 (even: one unit per byte, so
// the seeds stay readable; odd: little-endian unit pairs, reaching surrogates and every
// other unit); the next two bytes pick a sub-range for the code tokenizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoCore/Syntax.hpp"
#include "Platform/Text.hpp"

namespace {

using OrvoCore::Token;
namespace Syntax = OrvoCore::Syntax;

void check(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
    std::int64_t previousEnd = static_cast<std::int64_t>(from);
    for (const Token& t : tokens) {
        if (t.start < previousEnd || t.length <= 0 || t.end() > static_cast<std::int64_t>(to)) std::abort();
        if (Token::code(t.kind) > 8) std::abort();
        previousEnd = t.end();
    }
}

void checkSlice(const std::vector<Token>& tokens, std::int64_t lower, std::int64_t upper) {
    const auto range = Syntax::slice(tokens, lower, upper);
    if (range.lower > range.upper || range.upper > tokens.size()) std::abort();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool touches = tokens[i].end() > lower && tokens[i].start < upper;
        const bool inside = i >= range.lower && i < range.upper;
        if (touches != inside && lower <= upper) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 8192) return 0;
    const bool pairs = (data[0] & 1) != 0;
    std::u16string units;
    for (std::size_t i = 3; i < size; i += pairs ? 2 : 1) {
        if (pairs)
            units.push_back(static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));
        else
            units.push_back(static_cast<char16_t>(data[i]));
    }
    const std::size_t count = units.size();
    const std::size_t from = count == 0 ? 0 : data[1] % (count + 1);
    const std::size_t to = count == 0 ? 0 : from + data[2] % (count - from + 1);

    if (!Syntax::tokens(units, Syntax::plain()).empty()) std::abort();
    for (const auto& language : Syntax::languages()) {
        const auto tokens = Syntax::tokens(units, language);
        check(tokens, 0, count);
        checkSlice(tokens, from, to);
        checkSlice(tokens, to, to);
        if (language.style == OrvoCore::Language::Style::code) {
            std::vector<Token> part{Token(0, 0, Token::Kind::comment)};  // appends after what is there
            Syntax::code(units.data(), from, to, language, part);
            part.erase(part.begin());
            check(part, from, to);
            if (from == 0 && to == count && part != tokens) std::abort();
        }
    }

    // The raw bytes as UTF-8: a file name and first line.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    const auto& chosen = Syntax::language(text.substr(0, newline),
                                          newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1));
    check(Syntax::tokens(text, chosen), 0, text.size());
    // Reading UTF-8 directly gives the offsets of the platform's conversion to UTF-16.
    const auto& javaScript = Syntax::named("JavaScript");
    if (Syntax::tokens(text, javaScript) != Syntax::tokens(Platform::Text::toUtf16(text), javaScript)) std::abort();
    return 0;
}
