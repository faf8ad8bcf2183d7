/*
 * Reads and writes snippets as JSON and fills in the placeholders of a snippet's text. Single
 * snippets and lists go through the same strict reader, fromJSONValue, so one bad entry rejects a
 * whole list. expand works in passes whose order matters: date and time first, then identifiers,
 * and the clipboard last, so that placeholders inside copied text stay as they are. The time,
 * locale, zone, clipboard and source of identifiers all come from the caller.
 */
#include "OrvoCore/Snippets.hpp"

#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
using nlohmann::json;

// --- Snippet --------------------------------------------------------------------------------

Snippet::Snippet(std::string id_, std::string title_, std::string keyword_, std::string text_)
    : id(std::move(id_)), title(std::move(title_)), keyword(std::move(keyword_)), text(std::move(text_)) {}

bool operator==(const Snippet& a, const Snippet& b) {
    return Text::equal(a.id, b.id) && Text::equal(a.title, b.title) && Text::equal(a.keyword, b.keyword) &&
           Text::equal(a.text, b.text);
}

Json::Value Snippet::toJSONValue() const {
    // These keys are the ones fromJSONValue requires, so a key renamed here has to be renamed
    // there as well.
    return json{{"id", id}, {"title", title}, {"keyword", keyword}, {"text", text}};
}

std::string Snippet::toJSON() const {
    return Json::writeCompact(toJSONValue());
}

Snippet Snippet::fromJSONValue(const Json::Value& value) {
    if (!value.is_object()) throw Json::DecodeError("snippet: not an object");
    // Four required texts; null is not a text.
    const Json::FieldReader fields(
        value,
        [](const Json::FieldProblem& problem) {
            // The handler throws on every fault, with a message such as: snippet: "title" is
            // missing. The reads below therefore go on only with real texts.
            const bool missing = problem.fault == Json::FieldProblem::Fault::missing;
            throw Json::DecodeError("snippet: \"" + std::string(problem.key) + "\"" +
                                    (missing ? " is missing" : " is not a string"));
        },
        Json::FieldReader::Null::wrongKind);
    std::string id = fields.text("id");
    std::string title = fields.text("title");
    std::string keyword = fields.text("keyword");
    std::string text = fields.text("text");
    return Snippet(std::move(id), std::move(title), std::move(keyword), std::move(text));
}

Snippet Snippet::fromJSON(std::string_view text) {
    return fromJSONValue(Json::parse(text));
}

std::vector<Snippet> Snippet::decodeList(std::string_view text) {
    json list = Json::parse(text);
    if (!list.is_array()) throw Json::DecodeError("the snippet list is not a JSON array");
    std::vector<Snippet> snippets;
    snippets.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            snippets.push_back(fromJSONValue(list[i]));
        } catch (const Json::DecodeError& error) {
            // Adds the position, counted from 1, and throws again, so the snippets read so far are
            // dropped with the rest.
            throw Json::DecodeError("snippet " + std::to_string(i + 1) + " of the list: " + error.what());
        }
    }
    return snippets;
}

std::string Snippet::encodeList(const std::vector<Snippet>& snippets) {
    // Starts as an array, so that an empty list is written as "[]" and can be read back by
    // decodeList; a default json value would be null.
    json list = json::array();
    for (const auto& snippet : snippets) list.push_back(snippet.toJSONValue());
    return Json::writeCompact(list);
}

// --- Expansion --------------------------------------------------------------------------------

namespace SnippetExpander {
namespace {

// A name with a hyphen, such as "en-US", is read as a language tag. Other names, and tags ICU
// refuses, go to the Locale constructor, which takes forms such as "en_US".
icu::Locale localeNamed(std::string_view name) {
    std::string id(name);
    if (id.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(id, status);
        if (U_SUCCESS(status)) return tagged;
    }
    return icu::Locale(id.c_str());
}

// `now` in the locale's style for the date and the time (kNone leaves one out).
std::string formatted(Platform::Date now, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                      std::string_view locale, std::string_view timeZone) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, localeNamed(locale)));
    // Without a formatter the result is empty, so the placeholder vanishes from the text.
    if (!formatter) return {};
    icu::UnicodeString zoneID = icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(zoneID));
    // ICU answers an ID it does not recognise with its unknown zone rather than null, so both are
    // tested. The GMT zone belongs to ICU, hence the clone.
    if (!zone || *zone == icu::TimeZone::getUnknown()) zone.reset(icu::TimeZone::getGMT()->clone());
    // The formatter takes ownership of the zone, so the pointer has to be released to it.
    formatter->adoptTimeZone(zone.release());
    icu::UnicodeString out;
    // ICU dates count milliseconds since 1970, hence the factor.
    formatter->format(static_cast<UDate>(now.secondsSince1970 * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

// Goes through the text once and does not search the inserted value, so a value that holds the
// placeholder cannot cause a loop. The placeholder must not be empty, as the search would then
// never move on.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(placeholder); found != std::string::npos;
         found = text.find(placeholder, at)) {
        out.append(text, at, found - at);
        out.append(value);
        at = found + placeholder.size();
    }
    // `at` is still 0 only when nothing was found, and the text then stays untouched.
    if (at == 0) return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string expand(std::string_view input, const std::optional<std::string>& clipboard, Platform::Date now,
                   std::string_view locale, std::string_view timeZone, const std::function<std::string()>& newIdentifier) {
    std::string text = Text::decodeUtf8(input);
    using Style = icu::DateFormat::EStyle;

    // The search comes first because the formatted date is an argument of replaceAll: without the
    // test an ICU formatter would be built even for text that has no such placeholder.
    if (text.find(datetimePlaceholder) != std::string::npos)
        replaceAll(text, datetimePlaceholder, formatted(now, Style::kMedium, Style::kShort, locale, timeZone));
    if (text.find(datePlaceholder) != std::string::npos)
        replaceAll(text, datePlaceholder, formatted(now, Style::kMedium, Style::kNone, locale, timeZone));
    if (text.find(timePlaceholder) != std::string::npos)
        replaceAll(text, timePlaceholder, formatted(now, Style::kNone, Style::kShort, locale, timeZone));

    // Each "{uuid}" gets its own identifier, the earliest the first. The search starts
    // again from the start of the text (a new occurrence can only begin at most five
    // bytes before the last replacement), except after an identifier that itself holds
    // "{uuid}": that one is stepped over, so such a callback cannot make this loop
    // forever.
    std::size_t from = 0;
    for (std::size_t found = text.find(uuidPlaceholder); found != std::string::npos;
         found = text.find(uuidPlaceholder, from)) {
        // Without a callback the placeholder is simply removed.
        std::string identifier = newIdentifier ? newIdentifier() : std::string();
        text.replace(found, uuidPlaceholder.size(), identifier);
        // Stepping back five bytes, one less than the length of "{uuid}", finds a placeholder
        // formed by the replacement itself: with an empty identifier "{uu{uuid}id}" turns into
        // "{uuid}", which is then replaced too.
        from = identifier.find(uuidPlaceholder) != std::string::npos ? found + identifier.size()
                                                                        : (found >= 5 ? found - 5 : 0);
    }

    // An absent clipboard counts as empty text, so the placeholder is removed rather than left
    // visible.
    if (text.find(clipboardPlaceholder) != std::string::npos)
        replaceAll(text, clipboardPlaceholder, clipboard.value_or(""));
    return text;
}

}  // namespace SnippetExpander

}  // namespace OrvoCore
