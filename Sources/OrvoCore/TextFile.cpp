/*
 * Turns the bytes of a file into UTF-8 text with "\n" breaks and back again, keeps the start
 * offsets of lines in step with edits, and extracts a line's leading blanks. Decoding checks size
 * and line length, picks the encoding from a leading mark or from the content, then settles the
 * line ending and normalises the breaks. Encoding runs the other way: it expands the breaks,
 * converts the text, then prepends the mark. The line index works on UTF-16 offsets and shares no
 * state with the file value, so its owner must report each edit to it.
 */
#include "OrvoCore/TextFile.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <cstring>

namespace OrvoCore {

namespace {

constexpr std::size_t binaryWindow = 8192;

bool beginsWith(std::string_view bytes, std::string_view mark) {
    // substr clamps its length, so input shorter than the mark compares unequal instead of reading
    // past the end.
    return bytes.substr(0, mark.size()) == mark;
}

constexpr std::string_view utf8Mark("\xEF\xBB\xBF", 3);
constexpr std::string_view utf16LEMark("\xFF\xFE", 2);
constexpr std::string_view utf16BEMark("\xFE\xFF", 2);

// Strict UTF-16: an odd number of bytes or an unpaired surrogate fails.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const unsigned lo = littleEndian ? p[2 * i] : p[2 * i + 1];
        const unsigned hi = littleEndian ? p[2 * i + 1] : p[2 * i];
        return static_cast<char32_t>(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n) return std::nullopt;
            const char32_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries 10 bits above the base 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra increment of i below then skips the low half, which would
            // otherwise fail as unpaired.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        Platform::Text::appendScalar(out, u);
    }
    return out;
}

// Cannot fail, since each byte value is itself the scalar: 0xE9 becomes U+00E9, two bytes in
// UTF-8. The extra quarter in the reservation is only a guess at that growth.
std::string decodeLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) Platform::Text::appendScalar(out, b);
    return out;
}

// The line ending that most breaks use, or none when the text breaks only at LF.
// CR and LF are single units in UTF-16 and single bytes in UTF-8, so counting the
// UTF-8 bytes gives the counts of the UTF-16 units.
std::optional<TextFile::LineEnding> detectLineEnding(std::string_view text) {
    std::size_t crlf = 0, lf = 0, cr = 0;
    bool previousCR = false;
    for (char c : text) {
        if (c == '\n') {
            // A CR is counted only once the next character is known, so "\r\r\n" gives one CR and
            // one CRLF. A CR at the very end is picked up after the loop.
            if (previousCR) ++crlf; else ++lf;
        } else if (previousCR) {
            ++cr;
        }
        previousCR = c == '\r';
    }
    if (previousCR) ++cr;
    if (crlf + cr == 0) return std::nullopt;
    // CRLF wins its ties, and LF wins a tie with CR. Two CRLF and one LF give CRLF, so a file with
    // mixed breaks is later written with CRLF throughout.
    if (crlf >= lf && crlf >= cr) return TextFile::LineEnding::crlf;
    if (cr > lf) return TextFile::LineEnding::cr;
    return TextFile::LineEnding::lf;
}

// "\r\n" to "\n", then every remaining "\r" to "\n".
std::string normaliseBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void appendUtf16(std::string& out, char16_t unit, bool littleEndian) {
    const char lo = static_cast<char>(unit & 0xFF);
    const char hi = static_cast<char>(unit >> 8);
    if (littleEndian) {
        out.push_back(lo);
        out.push_back(hi);
    } else {
        out.push_back(hi);
        out.push_back(lo);
    }
}

}  // namespace

// Identical bytes settle the text comparison without the costlier canonical one. Equal files can
// still encode to different bytes, as with a precomposed letter and the same letter plus a
// combining mark.
bool operator==(const TextFile& a, const TextFile& b) {
    return a.encoding == b.encoding && a.bom == b.bom && a.lineEnding == b.lineEnding &&
           (a.text == b.text || Platform::Text::equal(a.text, b.text));
}

std::string_view TextFile::stored(LineEnding ending) {
    switch (ending) {
        case LineEnding::crlf: return "\r\n";
        case LineEnding::cr: return "\r";
        case LineEnding::lf: break;
    }
    return "\n";
}

std::string_view TextFile::name(LineEnding ending) {
    switch (ending) {
        case LineEnding::crlf: return "CRLF";
        case LineEnding::cr: return "CR";
        case LineEnding::lf: break;
    }
    return "LF";
}

// Inverse of stored: only the three exact strings match, and anything else, the empty string
// included, gives no value.
std::optional<TextFile::LineEnding> TextFile::parseLineEnding(std::string_view stored) {
    if (stored == "\n") return LineEnding::lf;
    if (stored == "\r\n") return LineEnding::crlf;
    if (stored == "\r") return LineEnding::cr;
    return std::nullopt;
}

// Jumps from LF to LF with memchr. A CR before the LF counts towards the length, so "ab\r\n" gives
// 3, and a final LF adds no further line.
std::size_t TextFile::longestLine(std::string_view bytes) {
    std::size_t longest = 0;
    const char* at = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    while (at < end) {
        const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = lf == nullptr ? end : lf;
        longest = std::max(longest, static_cast<std::size_t>(stop - at));
        if (lf == nullptr) break;
        at = lf + 1;
    }
    return longest;
}

bool TextFile::looksBinary(std::string_view bytes) {
    // The marks come first because UTF-16 text is full of zero bytes: "A" is stored as 41 00 in
    // little-endian order.
    if (beginsWith(bytes, utf16LEMark) || beginsWith(bytes, utf16BEMark)) return false;
    return std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
}

// Problem values are thrown as plain enumerators, so a handler must name that type; catching
// std::exception misses them. Both limits are tested on the raw bytes before any text is built.
TextFile TextFile::decode(std::string_view bytes) {
    if (bytes.size() > limit) throw Problem::tooLarge;
    if (longestLine(bytes) > lineLimit) throw Problem::longLine;

    TextFile file("", Encoding::utf8, false, LineEnding::lf);
    std::string_view rest = bytes;
    if (beginsWith(rest, utf8Mark)) {
        file.bom = true;
        rest.remove_prefix(3);
    } else if (beginsWith(rest, utf16LEMark)) {
        file.bom = true;
        file.encoding = Encoding::utf16LittleEndian;
        rest.remove_prefix(2);
    } else if (beginsWith(rest, utf16BEMark)) {
        file.bom = true;
        file.encoding = Encoding::utf16BigEndian;
        rest.remove_prefix(2);
    } else if (looksBinary(rest.substr(0, binaryWindow))) {
        throw Problem::binary;
    }

    const bool utf16 = file.encoding != Encoding::utf8;
    if (utf16) {
        auto text = decodeUtf16(rest, file.encoding == Encoding::utf16LittleEndian);
        if (!text) throw Problem::binary;
        file.text = std::move(*text);
    } else if (Platform::Text::isValidUtf8(rest)) {
        file.text = std::string(rest);
    } else {
        // The last resort accepts any bytes. If a UTF-8 mark was found, bom stays true beside the
        // Latin-1 encoding, and encoded relies on that to write the same mark back.
        file.text = decodeLatin1(rest);
        file.encoding = Encoding::isoLatin1;
    }

    // Without a CR byte the breaks are already "\n" and the default LF stands, so the scan and the
    // copy are skipped.
    if (utf16 || std::memchr(rest.data(), '\r', rest.size()) != nullptr) {
        if (auto ending = detectLineEnding(file.text)) {
            file.lineEnding = *ending;
            file.text = normaliseBreaks(file.text);
        }
    }
    return file;
}

// Works on the argument, which hides the member of the same name. It expects "\n" breaks: a CR
// already present is kept, so "\r\n" in a CRLF file would come out as "\r\r\n".
std::optional<std::string> TextFile::encoded(std::string_view text) const {
    if (!Platform::Text::isValidUtf8(text)) return std::nullopt;
    // Declared outside the block because text is made to view it and is read until the end of the
    // function.
    std::string broken;
    if (lineEnding != LineEnding::lf) {
        const std::string_view ending = stored(lineEnding);
        broken.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') broken += ending; else broken.push_back(c);
        }
        text = broken;
    }

    std::string out;
    switch (encoding) {
        case Encoding::utf8:
            out.assign(text);
            break;
        case Encoding::utf16LittleEndian:
        case Encoding::utf16BigEndian: {
            const bool little = encoding == Encoding::utf16LittleEndian;
            out.reserve(text.size() * 2);
            for (char16_t unit : Platform::Text::toUtf16(text)) appendUtf16(out, unit, little);
            break;
        }
        case Encoding::isoLatin1:
        case Encoding::ascii: {
            const char32_t highest = encoding == Encoding::ascii ? 0x7F : 0xFF;
            out.reserve(text.size());
            for (char32_t c : Platform::Text::scalars(text)) {
                // One scalar beyond the range makes the whole result absent rather than being
                // replaced: U+20AC exceeds 0xFF, so a Latin-1 file cannot hold it.
                if (c > highest) return std::nullopt;
                out.push_back(static_cast<char>(c));
            }
            break;
        }
    }

    if (!bom) return out;
    switch (encoding) {
        case Encoding::utf16LittleEndian: return std::string(utf16LEMark) + out;
        case Encoding::utf16BigEndian: return std::string(utf16BEMark) + out;
        default: return std::string(utf8Mark) + out;
    }
}

std::string TextFile::encodingName() const {
    switch (encoding) {
        case Encoding::utf8: return bom ? "UTF-8 with BOM" : "UTF-8";
        case Encoding::utf16LittleEndian: return "UTF-16 LE";
        case Encoding::utf16BigEndian: return "UTF-16 BE";
        default: return "Latin-1";
    }
}

// --- LineIndex -------------------------------------------------------------------------

LineIndex::LineIndex(std::string_view text) : LineIndex(std::u16string_view(Platform::Text::toUtf16(text))) {}

// starts_ already holds 0, and each break adds the offset after it: "a\nb" gives {0, 2}. A final
// break therefore opens an empty last line.
LineIndex::LineIndex(std::u16string_view units) {
    for (std::size_t p = 0; p < units.size(); ++p) {
        if (units[p] == u'\n') starts_.push_back(static_cast<std::int64_t>(p) + 1);
    }
}

LineIndex::LineIndex(const std::uint16_t* units, std::size_t length) {
    if (units == nullptr) return;
    for (std::size_t p = 0; p < length; ++p) {
        if (units[p] == 10) starts_.push_back(static_cast<std::int64_t>(p) + 1);
    }
}

std::size_t LineIndex::line(std::int64_t offset) const {
    if (starts_.size() < 2) return 0;
    std::size_t lo = 0, hi = starts_.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (offset < starts_[mid]) hi = mid; else lo = mid;
    }
    return lo;
}

// Needs lower <= upper, offsets in the old text, and count equal to the replacement's length. A
// start s stands for a break at s - 1, so the starts to drop are those above lower and up to
// upper. With {0, 2, 4} for "a\nb\nc", replacing 1..2 by "xy" drops 2, shifts 4 by 1 and leaves
// {0, 5}.
void LineIndex::replace(std::int64_t lower, std::int64_t upper, std::u16string_view replacement, std::int64_t count) {
    const std::size_t n = starts_.size();
    const std::size_t first = n < 2 ? 1 : line(lower) + 1;
    std::size_t last = first;
    while (last < n && starts_[last] <= upper) ++last;

    std::vector<std::int64_t> added;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        if (replacement[i] == u'\n') added.push_back(lower + static_cast<std::int64_t>(i) + 1);
    }

    const std::int64_t delta = count - (upper - lower);
    if (delta != 0) {
        // Shifting comes before the erase, while last still indexes the old list. The added starts
        // lie above lower and at most at lower + count, below every shifted one, so inserting them
        // at the gap keeps the list sorted.
        for (std::size_t i = last; i < n; ++i) starts_[i] += delta;
    }
    const auto from = starts_.begin() + static_cast<std::ptrdiff_t>(std::min(first, n));
    const auto to = starts_.begin() + static_cast<std::ptrdiff_t>(std::min(last, n));
    const auto at = starts_.erase(from, to);
    starts_.insert(at, added.begin(), added.end());
}

// --- Indent ----------------------------------------------------------------------------

std::string Indent::carried(std::string_view line) {
    std::size_t run = 0;
    while (run < line.size() && (line[run] == ' ' || line[run] == '\t')) ++run;
    if (run == 0) return "";
    // Nothing follows the blanks here, so no character can join the last one.
    if (run == line.size()) return std::string(line);
    // The last space may join the character after the run (a combining mark, say), which
    // then ends the indentation before it. A short window past the run settles that.
    std::string kept;
    // With two spaces, a combining accent and "x", the second space and the accent form one
    // character, so only the first space is kept.
    for (const std::string& character : Platform::Text::characters(line.substr(0, run + 16))) {
        if (character != " " && character != "\t") break;
        kept += character;
    }
    return kept;
}

}  // namespace OrvoCore
