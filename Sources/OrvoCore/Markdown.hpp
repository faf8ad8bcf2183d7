#pragma once
// A small, line-based reading of Markdown: a flat list of blocks (headings, list items,
// images, paragraphs, fenced code, separators) that the host lays out itself, a plain
// text form, and the removal of inline code spans, bold markers and links. No nesting,
// block quotes, tables, single-star or underscore emphasis, or reference links.
#include "OrvoCore/Export.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::Markdown {

struct Block {
    struct Kind {
        enum class Case { heading, list, image, paragraph, code, separator };
        Case is = Case::paragraph;
        int level = 0;         // heading: 1 to 6
        bool ordered = false;  // list: a numbered item
        std::string alt;       // image
        std::string url;       // image, as written (the host decides what it may load)

        static Kind heading(int level) { return Kind{Case::heading, level, false, {}, {}}; }
        static Kind list(bool ordered) { return Kind{Case::list, 0, ordered, {}, {}}; }
        static Kind image(std::string alt, std::string url) {
            return Kind{Case::image, 0, false, std::move(alt), std::move(url)};
        }
        static Kind paragraph() { return Kind{Case::paragraph, 0, false, {}, {}}; }
        static Kind code() { return Kind{Case::code, 0, false, {}, {}}; }
        static Kind separator() { return Kind{Case::separator, 0, false, {}, {}}; }

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    Kind kind;
    std::string text;

    Block(Kind blockKind, std::string content) : kind(std::move(blockKind)), text(std::move(content)) {}
    friend bool operator==(const Block&, const Block&) = default;
};

// The blocks of a text in reading order.
std::vector<Block> blocks(std::string_view text);
// Readable plain text: headings upper-cased, list markers "• " and "1. ", images as their
// alt text, blocks separated by blank lines. Inline markup stays.
std::string plain(std::string_view text);
// The text with code spans, bold text and links replaced by their content
// ("inline" in the launcher's own terms).
std::string inlineText(std::string_view text);

}  // namespace OrvoCore::Markdown

ORVO_EXPORT_END
