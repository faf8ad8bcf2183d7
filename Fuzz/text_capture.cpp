// Recognised pieces with any text and any boxes: assembly never fails, and with line
// breaks kept every piece that is not blank appears in the result as it came.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "OrvoCore/RecognisedText.hpp"
#include "Platform/Text.hpp"

namespace {

// Bytes other than 250, 251 and 252 become whole numbers shifted by 100, so 0 gives -100, 100
// gives 0 and 255 gives 155; boxes can thus be negative, inverted, infinite or not a number.
double coordinate(std::uint8_t byte) {
    switch (byte) {
    case 250: return std::numeric_limits<double>::quiet_NaN();
    case 251: return std::numeric_limits<double>::infinity();
    case 252: return -std::numeric_limits<double>::infinity();
    default: return static_cast<double>(byte) - 100.0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using OrvoCore::TextCapture::Piece;
    std::vector<Piece> pieces;
    std::size_t pos = 0;
    while (pos + 5 <= size) {
        const Platform::Rect box(coordinate(data[pos]), coordinate(data[pos + 1]), coordinate(data[pos + 2]),
                                 coordinate(data[pos + 3]));
        // Each piece is four box bytes, one length byte and up to 15 bytes of text. The loop
        // condition keeps size - pos - 5 from wrapping below zero, and a length of 12 with 3 bytes
        // left becomes 3.
        const std::size_t length = std::min<std::size_t>(data[pos + 4] % 16, size - pos - 5);
        pieces.emplace_back(std::string(reinterpret_cast<const char*>(data) + pos + 5, length), box);
        pos += 5 + length;
    }
    const std::string kept = OrvoCore::TextCapture::assemble(pieces, true);
    const std::string joined = OrvoCore::TextCapture::assemble(pieces, false);
    if (!Platform::Text::isValidUtf8(kept) || !Platform::Text::isValidUtf8(joined)) std::abort();
    for (const Piece& piece : pieces) {
        // The raw bytes may not be UTF-8, so the search uses their decoded form.
        const std::string text = Platform::Text::decodeUtf8(piece.text);
        bool blank = true;
        for (char32_t c : Platform::Text::scalars(text)) blank = blank && Platform::Text::isWhitespace(c);
        // Only the result with line breaks kept is searched; the joined one is checked for valid
        // UTF-8 alone.
        if (!blank && kept.find(text) == std::string::npos) std::abort();
    }
    (void)OrvoCore::TextCapture::summary(kept);
    return 0;
}
