#pragma once
// The highlighter's tokens as (covered text, kind) pairs, for tables of expected tokens.
#include "OrvoCore/Syntax.hpp"
#include "Platform/Text.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace SyntaxSupport {

using Spans = std::vector<std::pair<std::string, OrvoCore::Token::Kind>>;

inline Spans spans(const std::string& text, const OrvoCore::Language& language) {
    const std::u16string units = Platform::Text::toUtf16(text);
    Spans out;
    for (const OrvoCore::Token& t : OrvoCore::Syntax::tokens(text, language))
        out.emplace_back(Platform::Text::fromUtf16(std::u16string_view(units).substr(t.start, t.length)), t.kind);
    return out;
}

// "[text|code] …", for failure messages.
inline std::string describe(const Spans& s) {
    std::string out;
    for (const auto& [text, kind] : s) out += "[" + text + "|" + std::to_string(OrvoCore::Token::code(kind)) + "] ";
    return out;
}

}  // namespace SyntaxSupport
