/*
 * Splits Markdown text into a flat list of typed blocks, and reduces text to a plain form. The
 * function blocks goes through the lines once, gathering paragraph and code lines until something
 * ends them, and tries the line patterns in a fixed order. The function plain is built on that
 * list and leaves inline marks in place; inlineText is separate and strips code, bold and link
 * marks from a piece of text. No state passes between calls except the compiled patterns, which
 * are built once.
 */
#include "OrvoCore/Markdown.hpp"

#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <algorithm>

namespace OrvoCore::Markdown {

namespace Text = Platform::Text;

namespace {

// The patterns are compiled on the first call and live until the program ends, so the returned
// reference stays valid. Callers pass 0 to 3, and a number outside 0 to 2 selects the numbered
// list.
const Platform::Regex& pattern(int which) {
    // Anchored patterns over one line each; the limit only guards against pathological input.
    static const Platform::Regex heading(R"(^#{1,6}\s+)", {false, false, false, 100});
    static const Platform::Regex image(R"(^!\[([^]]*)\]\(([^)]+)\))", {false, false, false, 100});
    // The white space after the mark is required, which keeps "-5" and "**bold**" from being taken
    // for list items.
    static const Platform::Regex bullet(R"(^[-*+]\s+)", {false, false, false, 100});
    static const Platform::Regex numbered(R"(^\d+[.)]\s+)", {false, false, false, 100});
    switch (which) {
        case 0: return heading;
        case 1: return image;
        case 2: return bullet;
        default: return numbered;
    }
}

// Whether the line begins with three whole "`" characters (a "`" that a following mark
// joins into another character does not count).
bool isFence(std::string_view t) {
    if (t.substr(0, 3) != "```") return false;
    // Only the first 19 bytes are split into characters, so a long line costs no more than a short
    // one. The 16 bytes past the marks let a combining sign after the third "`" show up as part of
    // it.
    const auto characters = Text::characters(t.substr(0, 3 + 16));
    return characters.size() >= 3 && characters[0] == "`" && characters[1] == "`" && characters[2] == "`";
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

// One "$1" replacement pass of an opening mark, content without `stop`, closing mark.
// Hand-written so that it runs in linear time: a failed match at one position never
// scans again what an earlier search already passed.
std::string replaceCodeSpans(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t open = s.find('`', i);
        if (open == std::string_view::npos) break;
        out.append(s.substr(i, open - i));
        const std::size_t close = s.find('`', open + 1);
        if (close == std::string_view::npos) {
            // Stepping back to the unpaired mark lets the final append copy it along with the rest
            // of the text.
            i = open;
            break;
        }
        if (close > open + 1) {
            out.append(s.substr(open + 1, close - open - 1));
            i = close + 1;
        } else {
            // Two marks in a row enclose nothing, so the first is kept as text and the second may
            // open a span: "``a`" becomes "`a".
            out.push_back('`');
            i = open + 1;
        }
    }
    out.append(s.substr(std::min(i, s.size())));
    return out;
}

std::string replaceBold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t star = s.find('*', i);
        if (star == std::string_view::npos) break;
        out.append(s.substr(i, star - i));
        i = star;
        if (i + 1 >= s.size() || s[i + 1] != '*') {
            out.push_back('*');
            ++i;
            continue;
        }
        const std::size_t stop = s.find('*', i + 2);
        if (stop == std::string_view::npos) break;  // no closing "**" anywhere after
        // The content must be non-empty and free of "*", with two stars right after it. In
        // "***a**" the first star fails this test and is copied, then the match starts at the
        // second, giving "*a".
        if (stop > i + 2 && stop + 1 < s.size() && s[stop + 1] == '*') {
            out.append(s.substr(i + 2, stop - i - 2));
            i = stop + 2;
        } else {
            out.push_back('*');
            ++i;
        }
    }
    out.append(s.substr(std::min(i, s.size())));
    return out;
}

std::string replaceLinks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    constexpr auto none = std::string_view::npos;
    std::size_t nextBracket = 0, nextParen = 0;  // cached "first at or after" positions
    bool bracketSearched = false, parenSearched = false;
    auto firstFrom = [&](char c, std::size_t from, std::size_t& cache, bool& searched) {
        // Search positions only move forward, so a cached hit at or after the start is still the
        // first one, and a cached "none" stays true. This keeps many unmatched brackets from
        // causing repeated scans to the end.
        if (!searched || (cache != none && cache < from)) {
            cache = s.find(c, from);
            searched = true;
        }
        return cache;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t open = s.find('[', i);
        if (open == none) break;
        out.append(s.substr(i, open - i));
        i = open;
        const std::size_t close = firstFrom(']', open + 1, nextBracket, bracketSearched);
        if (close == none) break;  // no "]" after: nothing further can match
        if (close > open + 1 && close + 1 < s.size() && s[close + 1] == '(') {
            const std::size_t end = firstFrom(')', close + 2, nextParen, parenSearched);
            if (end == none) break;
            // An empty target is no link, so "[]" and "()" both need content. In "[a](b)" close is
            // 2 and end is 5, which is past 4, so "a" is written and the scan resumes at 6.
            if (end > close + 2) {
                out.append(s.substr(open + 1, close - open - 1));
                i = end + 1;
                continue;
            }
        }
        out.push_back('[');
        ++i;
    }
    out.append(s.substr(std::min(i, s.size())));
    return out;
}

}  // namespace

std::vector<Block> blocks(std::string_view input) {
    const std::string text = Text::decodeUtf8(input);
    std::vector<std::string> lines;
    {
        std::string normalised;
        normalised.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only a "\r" directly before "\n" is dropped; a lone one stays in its line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            normalised.push_back(text[i]);
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = normalised.find('\n', start);
            // The piece after the last "\n" is added too, so there is at least one line even for
            // empty input. An empty last line produces no block.
            lines.push_back(normalised.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
    }

    std::vector<Block> result;
    std::vector<std::string> paragraph;
    bool inCode = false;
    std::vector<std::string> code;
    // Called before any other kind of block is added, so that a pending paragraph keeps its place
    // ahead of it. With nothing pending it does nothing, which avoids empty paragraphs.
    auto flush = [&] {
        if (paragraph.empty()) return;
        result.emplace_back(Block::Kind::paragraph(), joined(paragraph, " "));
        paragraph.clear();
    };

    for (const std::string& line : lines) {
        const std::string t = Text::trimmingWhitespace(line);
        // Tested before the code branch, which would otherwise swallow the closing fence. Text
        // after the marks on a fence line is not kept.
        if (isFence(t)) {
            if (inCode) {
                result.emplace_back(Block::Kind::code(), joined(code, "\n"));
                code.clear();
            }
            flush();
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            // The untrimmed line is stored to keep its indentation, and blank lines are kept
            // because this branch precedes the blank test.
            code.push_back(line);
            continue;
        }
        if (t.empty()) {
            flush();
            continue;
        }
        // Exactly three signs are needed; "----" falls through and becomes paragraph text.
        if (t == "---" || t == "***") {
            flush();
            result.emplace_back(Block::Kind::separator(), "");
            continue;
        }
        if (auto m = pattern(0).firstMatch(t)) {
            flush();
            // The level counts the "#" signs: \s also matches breaks other than spaces
            // and tabs, which must not raise it.
            const auto level = static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(m->end), '#'));
            result.emplace_back(Block::Kind::heading(level), t.substr(m->end));
            continue;
        }
        if (auto m = pattern(1).firstMatch(t)) {
            flush();
            std::string alt = m->groups.size() > 1 ? m->groups[1].value_or("") : "";
            std::string url = m->groups.size() > 2 ? m->groups[2].value_or("") : "";
            // The copy is taken before alt is moved into the kind, since the block carries the
            // same text in both places.
            std::string shown = alt;
            result.emplace_back(Block::Kind::image(std::move(alt), std::move(url)), std::move(shown));
            continue;
        }
        if (auto m = pattern(2).firstMatch(t)) {
            flush();
            result.emplace_back(Block::Kind::list(false), t.substr(m->end));
            continue;
        }
        if (auto m = pattern(3).firstMatch(t)) {
            flush();
            result.emplace_back(Block::Kind::list(true), t.substr(m->end));
            continue;
        }
        paragraph.push_back(t);
    }
    // A fence that is never closed runs to the end of the text, and its lines still become a code
    // block.
    if (inCode) result.emplace_back(Block::Kind::code(), joined(code, "\n"));
    flush();
    return result;
}

std::string plain(std::string_view text) {
    std::vector<std::string> parts;
    for (const Block& block : blocks(text)) {
        std::string part;
        switch (block.kind.is) {
            case Block::Kind::Case::heading: part = Text::uppercased(block.text); break;
            case Block::Kind::Case::list: part = (block.kind.ordered ? "1. " : "\u2022 ") + block.text; break;
            case Block::Kind::Case::image: part = block.kind.alt.empty() ? "[image]" : block.kind.alt; break;
            case Block::Kind::Case::separator: break;
            case Block::Kind::Case::paragraph:
            case Block::Kind::Case::code: part = block.text; break;
        }
        // Separators and blocks with empty text are left out here, so they add no extra blank
        // lines to the result.
        if (!part.empty()) parts.push_back(std::move(part));
    }
    return joined(parts, "\n\n");
}

std::string inlineText(std::string_view text) {
    // Each pass works on the output of the one before, so nested marks come off from the inside:
    // "[**a**](u)" turns into "[a](u)" and then "a".
    return replaceLinks(replaceBold(replaceCodeSpans(Text::decodeUtf8(text))));
}

}  // namespace OrvoCore::Markdown
