#pragma once
// Snippets: texts the user saves once and pastes again through the launcher, with
// placeholders filled in at the moment of pasting (date and time, a fresh identifier,
// the clipboard text).
#include "OrvoCore/Export.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// One saved snippet, identified by its id.
struct Snippet {
    std::string id;
    std::string title;    // its name in lists
    std::string keyword;  // a short word for it, kept for the host
    std::string text;     // the text to paste, possibly with placeholders

    Snippet(std::string id, std::string title, std::string keyword, std::string text);

    // All four fields equal, by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const Snippet& a, const Snippet& b);

    // JSON form: an object with the string members "id", "title", "keyword" and "text".
    // Throws Platform::Json::EncodeError for a field that is not UTF-8.
    Platform::Json::Value toJSONValue() const;
    std::string toJSON() const;
    // All four members are required and must be strings; other members are ignored.
    // Throws Platform::Json::DecodeError.
    static Snippet fromJSONValue(const Platform::Json::Value& value);
    static Snippet fromJSON(std::string_view json);

    // The snippet list as the host keeps it: a JSON array of snippet objects. Reading is
    // all or nothing (one bad element fails the whole list). Throws as above.
    static std::vector<Snippet> decodeList(std::string_view json);
    static std::string encodeList(const std::vector<Snippet>& snippets);
};

namespace SnippetExpander {

// The placeholders, exactly as written (lower case, with braces).
inline constexpr std::string_view datetimePlaceholder = "{datetime}";  // medium date, short time
inline constexpr std::string_view datePlaceholder = "{date}";          // medium date
inline constexpr std::string_view timePlaceholder = "{time}";          // short time
inline constexpr std::string_view uuidPlaceholder = "{uuid}";          // a fresh identifier each
inline constexpr std::string_view clipboardPlaceholder = "{clipboard}";

// The snippet text with its placeholders filled in, in this order: date and time,
// date, time (each formatted once from `now` in the given locale, such as "en_US" or
// "de-DE", and time zone, such as "Asia/Tokyo" or "UTC"; an unknown zone reads as
// UTC), then every "{uuid}" from its own call of `newIdentifier` (earliest first),
// then the clipboard text (empty when absent). Text brought in by a later step is never
// expanded. Never fails.
std::string expand(std::string_view text, const std::optional<std::string>& clipboard, Platform::Date now,
                   std::string_view locale, std::string_view timeZone, const std::function<std::string()>& newIdentifier);

}  // namespace SnippetExpander

}  // namespace OrvoCore

ORVO_EXPORT_END
