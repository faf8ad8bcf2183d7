/*
 * Builds JavaScript call text from a configuration value: call() has json() write and escape the
 * argument, and a value that cannot be written makes both return nothing.
 */
#include "OrvoRuntime/PageScripts.hpp"

#include <nlohmann/json.hpp>

namespace OrvoRuntime::PageScripts {

std::optional<std::string> json(const Platform::Json::Value& value) {
    auto text = Platform::Json::tryWriteCompact(value);
    if (!text) return std::nullopt;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    for (std::size_t at = 0; (at = text->find("\xE2\x80", at)) != std::string::npos;) {
        if (at + 2 < text->size() && (text->at(at + 2) == '\xA8' || text->at(at + 2) == '\xA9')) {
            text->replace(at, 3, text->at(at + 2) == '\xA8' ? "\\u2028" : "\\u2029");
            // Moves past the six characters just written.
            at += 6;
        } else {
            // Other characters begin with these two bytes, such as the dash E2 80 94, and stay as
            // they are.
            at += 2;
        }
    }
    return text;
}

std::optional<std::string> call(std::string_view function, const Platform::Json::Value& config) {
    auto argument = json(config);
    if (!argument) return std::nullopt;
    while (!function.empty() && (function.back() == '\n' || function.back() == ' ')) function.remove_suffix(1);
    return std::string(function) + "(" + *argument + ");";
}

}  // namespace OrvoRuntime::PageScripts
