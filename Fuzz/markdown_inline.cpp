// The inline replacements agree with the regular-expression engine on any text, and
// block reading never fails.
#include "OrvoCore/Markdown.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Copies the gaps between matches and puts group 1 in place of each match, so the code pattern
// turns "a `b` c" into "a b c". The pattern must have a capture group, because groups[1] is read
// without a check.
std::string replaceAll(const Platform::Regex& regex, const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (const auto& m : regex.allMatches(text)) {
        out += text.substr(at, m.begin - at);
        out += m.groups[1].value_or("");
        at = m.end;
    }
    return out + text.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Platform::Regex code("`([^`]+)`"), bold(R"(\*\*([^*]+)\*\*)"),
        link(R"(\[([^]]+)\]\(([^)]+)\))");
    const std::string text = Platform::Text::decodeUtf8(std::string(reinterpret_cast<const char*>(data), size));
    const std::string inlined = OrvoCore::Markdown::inlineText(text);
    // Each pass reads the previous one's output, so the order matters: "`**x**`" loses its
    // backticks first, then its stars, leaving "x". Past 512 raw bytes the comparison is skipped,
    // but inlineText has already run.
    if (size <= 512 && inlined != replaceAll(link, replaceAll(bold, replaceAll(code, text)))) std::abort();
    for (const auto& block : OrvoCore::Markdown::blocks(text)) {
        if (block.kind.is == OrvoCore::Markdown::Block::Kind::Case::heading &&
            (block.kind.level < 1 || block.kind.level > 6)) {
            std::abort();
        }
    }
    (void)OrvoCore::Markdown::plain(text);
    return 0;
}
