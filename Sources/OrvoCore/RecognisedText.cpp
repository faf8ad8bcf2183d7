#include "OrvoCore/RecognisedText.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Platform/Text.hpp"

namespace OrvoCore::TextCapture {

namespace Text = Platform::Text;

namespace {

struct Kept {
    std::string text;
    Platform::Rect box;
};

struct Line {
    std::string text;
    Platform::Rect box;
};

// A total order for sort keys that may not be numbers: numbers first, NaN after them all.
bool before(double a, double b, bool descending) {
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) return !aNaN && bNaN;
    return descending ? a > b : a < b;
}

bool isBlank(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if (!Text::isWhitespace(c)) return false;
    return true;
}

// A character (one grapheme cluster) that counts as lower-case: a single scalar with the
// Lowercase property, or one that lower-casing leaves alone and that is cased.
bool isLowercaseCharacter(std::string_view character) {
    const std::u32string s = Text::scalars(character);
    if (s.empty()) return false;
    if (s.size() == 1 && u_hasBinaryProperty(static_cast<UChar32>(s[0]), UCHAR_LOWERCASE)) return true;
    if (!Text::equal(Text::lowercased(character), character)) return false;
    if (!Text::equal(Text::uppercased(character), character)) return true;
    return s.size() == 1 && u_hasBinaryProperty(static_cast<UChar32>(s[0]), UCHAR_CASED);
}

// True when the last character of the text is exactly "-".
bool endsWithHyphenCharacter(const std::string& text) {
    if (text.empty() || text.back() != '-') return false;
    const std::vector<std::string> characters = Text::characters(text);
    return !characters.empty() && characters.back() == "-";
}

std::string joinLines(const std::vector<Line>& lines, std::size_t begin, std::size_t end, bool keepLineBreaks) {
    std::string text;
    if (keepLineBreaks) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin) text += '\n';
            text += lines[i].text;
        }
        return text;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const std::string& line = lines[i].text;
        if (!line.empty() && endsWithHyphenCharacter(text) && isLowercaseCharacter(Text::prefix(line, 1))) {
            text.pop_back();
            text += line;
        } else {
            if (!text.empty()) text += ' ';
            text += line;
        }
    }
    return text;
}

}  // namespace

bool operator==(const Piece& a, const Piece& b) { return a.box == b.box && Text::equal(a.text, b.text); }

std::string assemble(const std::vector<Piece>& pieces, bool keepLineBreaks) {
    std::vector<Kept> kept;
    for (const Piece& piece : pieces) {
        std::string text = Text::decodeUtf8(piece.text);
        if (!isBlank(text)) kept.push_back({std::move(text), piece.box});
    }
    if (kept.empty()) return {};

    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return before(a.box.midY(), b.box.midY(), true); });

    // Lines: each piece joins the current line when it overlaps the last piece added to it
    // by more than half the smaller height.
    std::vector<std::vector<const Kept*>> groups;
    for (const Kept& piece : kept) {
        if (!groups.empty()) {
            const Platform::Rect& last = groups.back().back()->box;
            const double overlap = std::min(last.maxY(), piece.box.maxY()) - std::max(last.minY(), piece.box.minY());
            if (overlap > 0.5 * std::min(last.height(), piece.box.height())) {
                groups.back().push_back(&piece);
                continue;
            }
        }
        groups.push_back({&piece});
    }

    std::vector<Line> lines;
    lines.reserve(groups.size());
    for (std::vector<const Kept*>& group : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [](const Kept* a, const Kept* b) { return before(a->box.minX(), b->box.minX(), false); });
        Line line;
        line.box = group.front()->box;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i > 0) line.text += ' ';
            line.text += group[i]->text;
            if (i > 0) line.box = line.box.unionWith(group[i]->box);
        }
        lines.push_back(std::move(line));
    }

    // Paragraphs: a line starts a new one when the gap to the line just before it is more
    // than 1.6 times the taller of the two.
    std::string result;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= lines.size(); ++i) {
        bool breaks = i == lines.size();
        if (!breaks) {
            const Platform::Rect& prev = lines[i - 1].box;
            const Platform::Rect& cur = lines[i].box;
            const double gap = prev.minY() - cur.maxY();
            breaks = gap > 1.6 * std::max(prev.height(), cur.height());
        }
        if (breaks) {
            if (start > 0) result += "\n\n";
            result += joinLines(lines, start, i, keepLineBreaks);
            start = i;
        }
    }
    return result;
}

std::string summary(std::string_view text) {
    const std::string decoded = Text::decodeUtf8(text);
    std::size_t words = 0;
    bool inWord = false;
    for (const std::string& character : Text::characters(decoded)) {
        const std::u32string s = Text::scalars(character);
        const bool space = !s.empty() && Text::hasWhiteSpaceProperty(s[0]);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    if (words == 1) return "Copied \u201C" + Text::prefix(decoded, 30) + "\u201D";
    return "Copied " + std::to_string(words) + " words";
}

}  // namespace OrvoCore::TextCapture
