#pragma once
// Text captured from the screen: the recognised pieces, each with its bounding box (y
// pointing up), put back into reading order as lines and paragraphs, and the short
// confirmation shown once the text has been copied.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Geometry.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore::TextCapture {

struct Piece {
    std::string text;
    Platform::Rect box;

    Piece() = default;
    Piece(std::string text_, Platform::Rect box_) : text(std::move(text_)), box(box_) {}
    // Texts compare by canonical equivalence, boxes field by field.
    friend ORVO_EXPORT bool operator==(const Piece& a, const Piece& b);
};

// Pieces side by side become a line (joined with " "), lines that follow closely become a
// paragraph, and paragraphs are separated by an empty line. Without `keepLineBreaks` the
// lines of a paragraph are joined with spaces and a word hyphenated across lines is joined
// again; with it they are joined with "\n". Pieces blank but for spaces and tabs are left
// out. Ill-formed UTF-8 in a piece reads as U+FFFD.
std::string assemble(const std::vector<Piece>& pieces, bool keepLineBreaks);

// "Copied “word”" (at most 30 characters of the text) for a single word, otherwise
// "Copied N words".
std::string summary(std::string_view text);

}  // namespace OrvoCore::TextCapture

ORVO_EXPORT_END
