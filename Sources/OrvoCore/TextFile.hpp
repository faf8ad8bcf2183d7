#pragma once
// Text files for the editor: the bytes of a file turned into editable text (line breaks
// as "\n") and back with the file's encoding, byte-order mark and line ending; the line
// structure of a text being edited (UTF-16 offsets of line starts, updated in place);
// and the indentation a new line carries over. Pure computations on caller-owned values.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct TextFile {
    // The string encodings a text file can be in. Decoding yields only the first four;
    // a caller may build a file with any of them.
    enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian, isoLatin1, ascii };

    enum class LineEnding { lf, crlf, cr };

    // Refusals of `decode` (no message text).
    enum class Problem { binary, tooLarge, longLine };

    static constexpr std::size_t limit = 268435456;    // largest file decode accepts (bytes)
    static constexpr std::size_t lineLimit = 4194304;  // longest line decode accepts (bytes)

    std::string text;  // UTF-8, line breaks normalised to "\n" by decode
    Encoding encoding;
    bool bom;
    LineEnding lineEnding;

    TextFile(std::string content, Encoding textEncoding, bool hasBom, LineEnding ending)
        : text(std::move(content)), encoding(textEncoding), bom(hasBom), lineEnding(ending) {}

    // Texts compare by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const TextFile& a, const TextFile& b);

    // Throws TextFile::Problem.
    static TextFile decode(std::string_view bytes);
    // The bytes that store `text` in this file's encoding, line ending and mark; absent
    // when the encoding cannot represent the text (or the text is not UTF-8).
    std::optional<std::string> encoded(std::string_view text) const;
    std::string encodingName() const;

    // Length in bytes of the longest LF-separated run of bytes (0 for empty data).
    static std::size_t longestLine(std::string_view bytes);
    // False when the data begins with a UTF-16 mark; otherwise true when any byte is 0.
    static bool looksBinary(std::string_view bytes);

    // Line endings as stored ("\n", "\r\n", "\r") and for display ("LF", "CRLF", "CR").
    static std::string_view stored(LineEnding ending);
    static std::string_view name(LineEnding ending);
    static std::optional<LineEnding> parseLineEnding(std::string_view stored);
};

// Offsets (UTF-16 code units) at which the lines of a text begin.
class LineIndex {
public:
    LineIndex() = default;
    // From the UTF-16 units of a UTF-8 text (an ill-formed sequence counts as one unit).
    explicit LineIndex(std::string_view text);
    explicit LineIndex(std::u16string_view units);
    // From a buffer of UTF-16 units; a null or empty buffer gives the index of "".
    LineIndex(const std::uint16_t* units, std::size_t length);

    const std::vector<std::int64_t>& starts() const { return starts_; }
    std::size_t count() const { return starts_.size(); }
    // The 0-based line holding the offset (0 before the text, the last line past it).
    std::size_t line(std::int64_t offset) const;
    // Updates the index after the units lower..upper (half-open) of the old text were
    // replaced by `replacement`, whose length is `count`.
    void replace(std::int64_t lower, std::int64_t upper, std::u16string_view replacement, std::int64_t count);

    friend bool operator==(const LineIndex&, const LineIndex&) = default;

private:
    std::vector<std::int64_t> starts_{0};
};

namespace Indent {
// The run of spaces and tabs that begins the line, by whole character.
std::string carried(std::string_view line);
}  // namespace Indent

}  // namespace OrvoCore

ORVO_EXPORT_END
