// The tokenizers of the highlighter: one forward pass over UTF-16 units for program
// code, markup and Markdown, and the lookup of the tokens on screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvoCore/Syntax.hpp"

namespace OrvoCore::Syntax {

namespace {

// Offsets must fit a signed 32-bit integer; larger buffers get no tokens.
constexpr std::size_t maxUnits = static_cast<std::size_t>(INT32_MAX);

// Line breaks are left out on purpose of the callers: they skip blanks to look ahead on the same
// line, and must not run on into the next one.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isCapital(char16_t c) { return c >= u'A' && c <= u'Z'; }
// Every unit from 0x80 up counts as part of a word. That covers letters outside ASCII without
// tables, and both halves of a surrogate pair, so a pair inside a word is never split between two
// tokens.
bool isWordStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || isCapital(c) || c == u'_' || c == u'$' || c >= 0x80;
}
bool isWordCharacter(char16_t c) { return isWordStart(c) || isDigit(c); }

// True when the units of `marker` fit before `end` and match at `at`.
bool matchesAt(const char16_t* buffer, std::size_t at, std::size_t end, const std::u16string& marker) {
    // Written as a subtraction so that no sum can overflow; it needs `at` to be no greater than
    // `end`, or the unsigned difference would wrap to a huge number.
    if (marker.size() > end - at) return false;
    return std::equal(marker.begin(), marker.end(), buffer + at);
}

// Offsets here are below maxUnits, so they fit the token's 32-bit fields.
void emit(std::vector<Token>& tokens, std::size_t start, std::size_t end, Token::Kind kind) {
    // Fills a default token in place instead of calling the range-checking constructor, which
    // could throw. Callers must emit in ascending order without overlaps, because slice() searches
    // the list by halves.
    Token& token = tokens.emplace_back();
    token.start = static_cast<std::int32_t>(start);
    token.length = static_cast<std::int32_t>(end - start);
    token.kind = kind;
}

// UTF-8 to UTF-16, each maximal ill-formed subpart becoming one U+FFFD (as the
// platform's decoding does). Written out here because a whole file goes through it
// before every highlight, several times faster than the general converter.
std::u16string utf16(std::string_view text) {
    std::u16string out;
    // The byte count is enough room for any input: sequences of one to three bytes give one unit,
    // four bytes give two, and a replacement uses up at least one byte. This is what lets the loop
    // write through a bare pointer without checks.
    out.resize(text.size());
    char16_t* o = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        char32_t c = 0;
        // Lead bytes C0 and C1 could only start overlong forms, and 80 to BF are continuation
        // bytes; these and anything above F4 fall to the last branch and are replaced one by one.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            // Narrowing the second byte shuts out forms that are not valid UTF-8: overlong ones
            // after E0 and F0, surrogates after ED, and values above U+10FFFF after F4.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            *o++ = 0xFFFD;
            ++i;
            continue;
        }
        ++i;
        bool complete = true;
        for (std::size_t k = 0; k < need; ++k, ++i) {
            const unsigned char lo = k == 0 ? low : 0x80;
            const unsigned char hi = k == 0 ? high : 0xBF;
            // On a mismatch i stays on the offending byte, which is then read afresh as a possible
            // lead. E2 82 41 gives one U+FFFD and then "A", so the letter is not swallowed.
            if (i >= n || s[i] < lo || s[i] > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (s[i] & 0x3F);
        }
        // Values from 0x10000 become a surrogate pair. For U+1F600 the remainder is 0xF600; its
        // upper bits give 0x3D and so D83D, its lower ten bits give 0x200 and so DE00.
        if (!complete) {
            *o++ = 0xFFFD;
        } else if (c >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// The markers of a language as UTF-16 units. Empty opening markers are dropped: they
// would match everywhere without moving on.
struct Markers {
    std::vector<std::u16string> lineComments;
    std::u16string blockOpen;
    std::u16string blockClose;
    bool hasBlock = false;
    std::vector<std::u16string> multiline;
    std::u16string quotes;

    // Runs once per call of code(), so also once for each script or style body in a markup text.
    // The order of the table is kept, and where several markers match, the first one is taken.
    explicit Markers(const Language& language) {
        for (const auto& marker : language.lineComments) {
            auto units = utf16(marker);
            if (!units.empty()) lineComments.push_back(std::move(units));
        }
        if (language.block) {
            blockOpen = utf16(language.block->first);
            blockClose = utf16(language.block->second);
            hasBlock = !blockOpen.empty();
        }
        for (const auto& delimiter : language.multiline) {
            auto units = utf16(delimiter);
            if (!units.empty()) multiline.push_back(std::move(units));
        }
        quotes = utf16(language.quotes);
    }
};

// Folds only `units`; `lower` must already be in lower case or its capitals could never match.
bool equalsIgnoringAsciiCase(const char16_t* units, std::size_t count, std::u16string_view lower) {
    if (count != lower.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (isCapital(c)) c = static_cast<char16_t>(c | 0x20);
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

const std::u16string& commentOpen() {
    static const std::u16string units = u"<!--";
    return units;
}

const std::u16string& commentClose() {
    static const std::u16string units = u"-->";
    return units;
}

// ------------------------------------------------------------------------- code

void code(const char16_t* buffer, std::size_t from, std::size_t to, const Language& language,
          std::vector<Token>& tokens) {
    // From here on the tests run in a fixed order, and each branch moves p forward, so the pass
    // ends and its tokens come out ordered.
    if (from >= to || to > maxUnits) return;
    const Markers markers(language);
    const bool colonMark = language.keyMark && *language.keyMark == u':';

    // True while nothing but blanks, comments or, with a ":" mark, dashes has been read on the
    // line. Blanks leave it alone, so indented keys are still found.
    bool lineStart = true;
    std::size_t p = from;
    while (p < to) {
        const char16_t c = buffer[p];

        // Blanks and line breaks.
        if (c == u' ' || c == u'\t' || c == u'\r') {
            ++p;
            continue;
        }
        if (c == u'\n') {
            ++p;
            lineStart = true;
            continue;
        }

        // Block comment; comments do not nest and an unclosed one runs to the end.
        if (markers.hasBlock && matchesAt(buffer, p, to, markers.blockOpen)) {
            std::size_t end = to;
            const std::size_t closeLength = markers.blockClose.size();
            for (std::size_t s = p + markers.blockOpen.size(); s + closeLength <= to; ++s) {
                if (matchesAt(buffer, s, to, markers.blockClose)) {
                    end = s + closeLength;
                    break;
                }
            }
            emit(tokens, p, end, Token::Kind::comment);
            p = end;
            continue;
        }

        // Line comment; a one-unit marker counts only at the start or after a blank.
        bool commented = false;
        for (const auto& marker : markers.lineComments) {
            if (!matchesAt(buffer, p, to, marker)) continue;
            // Keeps the "#" in "a#b" from starting a comment. The test of p against from also
            // prevents a look at the unit before the range, which does not exist at offset 0.
            if (marker.size() == 1 && p != from) {
                const char16_t before = buffer[p - 1];
                if (before != u'\t' && before != u'\n' && before != u'\r' && before != u' ') continue;
            }
            // The line feed stays outside the token, so the main loop reads it next and sets
            // lineStart again.
            std::size_t end = p;
            while (end < to && buffer[end] != u'\n') ++end;
            emit(tokens, p, end, Token::Kind::comment);
            p = end;
            commented = true;
            break;
        }
        if (commented) continue;

        // Multi-line string.
        bool quoted = false;
        for (const auto& delimiter : markers.multiline) {
            if (!matchesAt(buffer, p, to, delimiter)) continue;
            const std::size_t length = delimiter.size();
            std::size_t end = to;
            std::size_t q = p + length;
            while (q + length <= to) {
                // Tested before the delimiter so that an escaped one does not close the string. In
                // `a\`b` the pass goes from 1 to the backslash at 2, jumps to 4, and finds the
                // closing mark at 5, giving an end of 6.
                if (buffer[q] == u'\\') {
                    q += 2;
                } else if (matchesAt(buffer, q, to, delimiter)) {
                    end = q + length;
                    break;
                } else {
                    ++q;
                }
            }
            emit(tokens, p, end, Token::Kind::string);
            lineStart = false;
            p = end;
            quoted = true;
            break;
        }
        if (quoted) continue;

        // One-line string; a backslash keeps the next unit (even a line feed) inside.
        if (markers.quotes.find(c) != std::u16string::npos) {
            std::size_t q = p + 1;
            while (q < to) {
                const char16_t u = buffer[q];
                if (u == c) {
                    ++q;
                    break;
                }
                if (u == u'\\') {
                    // May step one past `to` when the backslash is the last unit; the min() below
                    // brings the end back into range.
                    q += 2;
                    continue;
                }
                // An unclosed string stops before the line feed, so a stray quote colours the rest
                // of its own line and no more.
                if (u == u'\n') break;
                ++q;
            }
            const std::size_t end = std::min(q, to);
            Token::Kind kind = Token::Kind::string;
            // Looks past blanks for the colon, but the token still ends at the quote: in "name" :
            // 1 the key covers the first 6 units.
            if (language.stringKeys && q < to) {
                std::size_t k = end;
                while (k < to && isBlank(buffer[k])) ++k;
                if (k < to && buffer[k] == u':') kind = Token::Kind::key;
            }
            emit(tokens, p, end, kind);
            lineStart = false;
            p = end;
            continue;
        }

        // Number: word characters, and "." when a digit follows.
        if (isDigit(c)) {
            std::size_t q = p + 1;
            while (q < to) {
                const char16_t u = buffer[q];
                // A point needs a digit after it, so 3.14 is one number while 1..5 is 1 and 5 with
                // two points between. Letters count too, which takes in 0xFF and suffixes.
                if (isWordCharacter(u) || (u == u'.' && q + 1 < to && isDigit(buffer[q + 1]))) {
                    ++q;
                } else {
                    break;
                }
            }
            emit(tokens, p, q, Token::Kind::number);
            lineStart = false;
            p = q;
            continue;
        }

        // Word.
        if (isWordStart(c)) {
            std::size_t q = p + 1;
            while (q < to) {
                const char16_t u = buffer[q];
                if (isWordCharacter(u) ||
                    (language.dashedWords && (u == u'-' || u == u'.') && q + 1 < to && isWordCharacter(buffer[q + 1]))) {
                    ++q;
                } else {
                    break;
                }
            }
            bool done = false;
            // Tried before the word list, so in YAML the word in "true: 1" is a key and not a
            // literal.
            if (lineStart && language.keyMark && q < to) {
                std::size_t k = q;
                while (k < to && isBlank(buffer[k])) ++k;
                if (k < to && buffer[k] == *language.keyMark) {
                    emit(tokens, p, q, Token::Kind::key);
                    done = true;
                }
            }
            if (!done) {
                const auto found = language.words.find(wordHash(buffer + p, q - p, language.foldsCase));
                // The list goes before the rule for capitals; that is how Swift's Self becomes a
                // keyword rather than a type. A word that fits neither gives no token but still
                // ends the line start.
                if (found != language.words.end()) {
                    emit(tokens, p, q, found->second);
                } else if (language.capitalTypes && isCapital(c)) {
                    emit(tokens, p, q, Token::Kind::type);
                }
            }
            lineStart = false;
            p = q;
            continue;
        }

        // Any other unit; a "-" keeps the line start where keys end in ":" (YAML lists).
        lineStart = c == u'-' && lineStart && colonMark;
        ++p;
    }
}

// ------------------------------------------------------------------------- markup

void markup(const char16_t* buffer, std::size_t count, std::vector<Token>& tokens) {
    if (count > maxUnits) return;
    const std::u16string& open = commentOpen();
    const std::u16string& close = commentClose();

    std::size_t k = 0;
    while (k < count) {
        if (buffer[k] != u'<') {
            ++k;
            continue;
        }

        if (matchesAt(buffer, k, count, open)) {
            std::size_t end = count;
            for (std::size_t s = k + open.size(); s + close.size() <= count; ++s) {
                if (matchesAt(buffer, s, count, close)) {
                    end = s + close.size();
                    break;
                }
            }
            emit(tokens, k, end, Token::Kind::comment);
            k = end;
            continue;
        }

        std::size_t n = k + 1;
        const bool closing = n < count && buffer[n] == u'/';
        // Steps over the sign so that n is the start of the name in "</p", "<!DOCTYPE" and "<?xml"
        // alike.
        if (n < count && (buffer[n] == u'/' || buffer[n] == u'!' || buffer[n] == u'?')) n = k + 2;
        // A "<" without a name behind it, as in "a < b", is ordinary text; only that unit is
        // passed over.
        if (n >= count || !isWordStart(buffer[n])) {
            ++k;
            continue;
        }

        std::size_t e = n;
        while (e < count && (isWordCharacter(buffer[e]) || buffer[e] == u'-' || buffer[e] == u'.' || buffer[e] == u':')) ++e;
        emit(tokens, k, e, Token::Kind::tag);

        // Reads up to the closing ">". For <a href="x"> the tokens are tag 0 to 2, key 3 to 7,
        // string 8 to 11 and tag 11 to 12; the "=" gets none.
        std::size_t j = e;
        while (j < count) {
            const char16_t c = buffer[j];
            if (c == u'"' || c == u'\'') {
                std::size_t end = count;
                // A ">" inside quotes is passed over here and so does not end the tag.
                for (std::size_t q = j + 1; q < count; ++q) {
                    if (buffer[q] == c) {
                        end = q + 1;
                        break;
                    }
                }
                emit(tokens, j, end, Token::Kind::string);
                j = end;
            } else if (c == u'>') {
                emit(tokens, j, j + 1, Token::Kind::tag);
                ++j;
                break;
            } else if (isWordStart(c)) {
                std::size_t end = j + 1;
                while (end < count && (isWordCharacter(buffer[end]) || buffer[end] == u':' || buffer[end] == u'-')) ++end;
                emit(tokens, j, end, Token::Kind::key);
                j = end;
            } else {
                ++j;
            }
        }

        // Without this, "</script>" would count as the start of another script body.
        if (closing) {
            k = j;
            continue;
        }

        // Script and style bodies are highlighted as JavaScript and CSS. The body ends at
        // "</" and the lower-case name, compared exactly.
        const char16_t* name = buffer + n;
        const std::size_t nameLength = e - n;
        const bool script = equalsIgnoringAsciiCase(name, nameLength, u"script");
        const bool style = !script && equalsIgnoringAsciiCase(name, nameLength, u"style");
        if (!script && !style) {
            k = j;
            continue;
        }
        const std::u16string closeTag = script ? u"</script" : u"</style";
        std::size_t bodyEnd = count;
        for (std::size_t s = j; s + closeTag.size() <= count; ++s) {
            if (matchesAt(buffer, s, count, closeTag)) {
                bodyEnd = s;
                break;
            }
        }
        // Hands over the same buffer with a range, not a copy, so the offsets already count from
        // the start of the whole text. An empty body returns at once.
        code(buffer, j, bodyEnd, named(script ? "JavaScript" : "CSS"), tokens);
        // Goes on at the "</", which the next round reads as a closing tag.
        k = bodyEnd;
    }
}

// ------------------------------------------------------------------------- Markdown

void markdown(const char16_t* buffer, std::size_t count, std::vector<Token>& tokens) {
    if (count > maxUnits) return;
    auto lineEnd = [&](std::size_t from) {
        std::size_t end = from;
        while (end < count && buffer[end] != u'\n') ++end;
        return end;
    };
    auto firstNonBlank = [&](std::size_t from, std::size_t end) {
        while (from < end && isBlank(buffer[from])) ++from;
        return from;
    };
    auto fenceAt = [&](std::size_t at, std::size_t end) {
        return at + 3 <= end && buffer[at] == u'`' && buffer[at + 1] == u'`' && buffer[at + 2] == u'`';
    };

    std::size_t a = 0;
    while (a < count) {
        const std::size_t i = lineEnd(a);
        const std::size_t s = firstNonBlank(a, i);

        // Fenced code: from the opening line to the end of the closing one (or the end).
        if (fenceAt(s, i)) {
            std::size_t blockEnd = count;
            for (std::size_t b = i + 1; b < count;) {
                const std::size_t e = lineEnd(b);
                if (fenceAt(firstNonBlank(b, e), e)) {
                    blockEnd = e;
                    break;
                }
                // On the last line e equals count, so b passes count and the loop ends with the
                // block left open to the end.
                b = e + 1;
            }
            emit(tokens, a, blockEnd, Token::Kind::string);
            a = blockEnd + 1;
            continue;
        }

        // Beyond this test s is less than i, so reading buffer[s] below stays inside the line.
        if (s == i) {
            a = i + 1;
            continue;
        }
        if (buffer[s] == u'>') {
            emit(tokens, a, i, Token::Kind::comment);
            a = i + 1;
            continue;
        }
        if (buffer[s] == u'#') {
            emit(tokens, a, i, Token::Kind::heading);
            a = i + 1;
            continue;
        }

        // List marker: "-", "*" or "+" and a space, or digits, "." and a space.
        std::size_t x = s;
        // The space is what separates a marker from emphasis: "**bold**" has a second star there
        // and is left alone.
        if (s + 1 < i && (buffer[s] == u'-' || buffer[s] == u'*' || buffer[s] == u'+') && buffer[s + 1] == u' ') {
            emit(tokens, s, s + 1, Token::Kind::keyword);
            x = s + 2;
        } else if (isDigit(buffer[s])) {
            std::size_t d = s + 1;
            while (d < i && isDigit(buffer[d])) ++d;
            // For "12. x", d stops at 2, the token covers 0 to 3 and reading goes on at 4. "3.14"
            // has no space after its point and is not a marker.
            if (d + 1 < i && buffer[d] == u'.' && buffer[d + 1] == u' ') {
                emit(tokens, s, d + 1, Token::Kind::keyword);
                x = d + 2;
            }
        }

        // Inline link targets and code spans. The first ")" at or after `closeFrom` is
        // remembered, so a line of many "](" without ")" is still read in one pass.
        std::size_t closeFrom = i + 1;
        std::size_t closeAt = i;
        while (x < i) {
            const char16_t c = buffer[x];
            if (c == u']' && x + 1 < i && buffer[x + 1] == u'(') {
                const std::size_t from = x + 2;
                // The remembered result holds if it was searched from here or earlier and either
                // found nothing up to the line end or lies at or after `from`.
                if (!(from >= closeFrom && (closeAt == i || closeAt >= from))) {
                    closeAt = from;
                    while (closeAt < i && buffer[closeAt] != u')') ++closeAt;
                    closeFrom = from;
                }
                if (closeAt < i) {
                    // The token takes in both brackets: in "[a](b)" it runs from 3 to 6.
                    emit(tokens, x + 1, closeAt + 1, Token::Kind::key);
                    x = closeAt + 1;
                } else {
                    ++x;
                }
            } else if (c == u'`') {
                std::size_t y = x + 1;
                while (y < i && buffer[y] != u'`') ++y;
                if (y < i) {
                    emit(tokens, x, y + 1, Token::Kind::string);
                    x = y + 1;
                } else {
                    // No closing mark means no further backtick on this line, so the failed search
                    // happens at most once per line.
                    ++x;
                }
            } else {
                ++x;
            }
        }
        a = i + 1;
    }
}

// ------------------------------------------------------------------------- entry points

std::vector<Token> tokens(const char16_t* units, std::size_t count, const Language& language) {
    std::vector<Token> result;
    // A null pointer is accepted with a count of 0, as an empty view may have one.
    if (count > maxUnits || (units == nullptr && count > 0)) return result;
    result.reserve(count / 16);  // typical code has a token every 10 to 20 units
    // The style is consulted here; code() itself does not look at it.
    switch (language.style) {
        case Language::Style::plain: break;
        case Language::Style::code: code(units, 0, count, language, result); break;
        case Language::Style::markup: markup(units, count, result); break;
        case Language::Style::markdown: markdown(units, count, result); break;
    }
    return result;
}

std::vector<Token> tokens(std::string_view text, const Language& language) {
    // A UTF-8 text has at least as many bytes as UTF-16 units.
    if (text.size() > maxUnits || language.style == Language::Style::plain) return {};
    // The converted text can go when the function returns, because tokens hold offsets and no
    // pointers.
    const std::u16string units = utf16(text);
    return tokens(units.data(), units.size(), language);
}

// Finds by halves the first token ending after `lower`, then walks on while tokens start before
// `upper`. With tokens 0 to 4, 5 to 9 and 12 to 15, the range 4 to 12 gives {1, 2}; the empty
// range at 7 also gives {1, 2}, and at 5 it gives {1, 1}.
IndexRange slice(std::span<const Token> tokens, std::int64_t lower, std::int64_t upper) {
    std::size_t lo = 0;
    std::size_t hi = tokens.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Halving on the end is valid because ordered tokens without overlaps have ascending ends
        // too.
        if (lower < tokens[mid].end()) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo == tokens.size()) return {lo, lo};
    std::size_t i = lo;
    while (i < tokens.size() && tokens[i].start < upper) ++i;
    return {lo, i};
}

}  // namespace OrvoCore::Syntax
