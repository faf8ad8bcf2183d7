/*
 * Reads and writes AI prompts as JSON, and holds what is needed to talk to two text services:
 * request addresses and bodies, the reading of streamed reply lines, and sentences for failures.
 * Nothing here sends a request; a caller posts the body to the address, then passes each reply
 * line to the parser of the same service. Lines and replies of an unexpected shape give an empty
 * result instead of an exception, while malformed prompts throw DecodeError. The Gemini part also
 * filters and orders the service's model list, and its filter uses the same address check as a
 * request. The only shared state is constants built on first use.
 */
#include "OrvoCore/AI.hpp"

#include "OrvoCore/AIMenu.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
using nlohmann::json;

// --- AIMode ------------------------------------------------------------------------------

std::string_view AIMode::rawValue() const {
    return value_ == replace ? "replace" : "insert";
}

std::string_view AIMode::title() const {
    return value_ == replace ? "Replace" : "Insert";
}

AIMode AIMode::other() const {
    return value_ == replace ? insert : replace;
}

// Matches the stored words exactly, so the title "Replace" with its capital letter is not
// accepted.
std::optional<AIMode> AIMode::fromRawValue(std::string_view text) {
    if (text == "replace") return AIMode(replace);
    if (text == "insert") return AIMode(insert);
    return std::nullopt;
}

const std::array<AIMode, 2>& AIMode::allCases() {
    static const std::array<AIMode, 2> cases{AIMode(replace), AIMode(insert)};
    return cases;
}

// --- AIPrompt ------------------------------------------------------------------------------

AIPrompt::AIPrompt(std::string id_, std::string name_, std::string prompt_, std::optional<std::string> icon_,
                   std::optional<AIMode> mode_, std::optional<std::string> group_)
    : id(std::move(id_)), name(std::move(name_)), prompt(std::move(prompt_)), icon(std::move(icon_)), mode(mode_),
      group(std::move(group_)) {}

// A prompt without a mode replaces the text; the field itself stays absent, so writing the prompt
// back adds no mode.
AIMode AIPrompt::action() const {
    return mode.value_or(AIMode::replace);
}

// An icon name missing from the menu's list shows as "spark". The stored name is left alone, so
// toJson still writes it.
std::string AIPrompt::symbol() const {
    if (icon) {
        const auto& names = AIMenu::icons();
        if (std::find(names.begin(), names.end(), *icon) != names.end()) return *icon;
    }
    return "spark";
}

// The values follow the constructor's order: id, name, prompt, icon, mode, group. The list is
// built once and the returned reference stays valid until the program ends.
const std::vector<AIPrompt>& AIPrompt::builtIn() {
    static const std::vector<AIPrompt> prompts{
        {"fix-grammar", "Fix grammar & spelling",
         "Fix all grammar and spelling errors in the following text. Return only the corrected text, nothing else.",
         "check", AIMode::replace, "Rewrite"},
        {"make-professional", "Make professional",
         "Rewrite the following text in a professional tone. Return only the rewritten text, nothing else.",
         "briefcase", AIMode::replace, "Rewrite"},
        {"make-concise", "Make concise",
         "Make the following text more concise while preserving meaning. Return only the rewritten text, nothing else.",
         "scissors", AIMode::replace, "Rewrite"},
        {"translate-english", "Translate to English",
         "Translate the following text to English. Return only the translation, nothing else.", "translate",
         AIMode::replace, "Translate"},
        {"translate-chinese", "Translate to Chinese",
         "Translate the following text to Chinese. Return only the translation, nothing else.", "globe",
         AIMode::replace, "Translate"},
        {"summarize", "Summarize", "Summarize the following text briefly. Return only the summary, nothing else.",
         "doc", AIMode::insert, "Understand"},
        {"explain-simply", "Explain simply",
         "Explain the following text in simple, easy-to-understand terms. Return only the explanation, nothing else.",
         "bulb", AIMode::insert, "Understand"},
    };
    return prompts;
}

namespace {

// Two absent values are equal, but an absent value and an empty string are not. When the first
// test passes, a present a means b is present too, so both may be dereferenced.
bool equalOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Text::equal(*a, *b);
}

}  // namespace

bool operator==(const AIPrompt& a, const AIPrompt& b) {
    return Text::equal(a.id, b.id) && Text::equal(a.name, b.name) && Text::equal(a.prompt, b.prompt) &&
           equalOptionalText(a.icon, b.icon) && a.mode == b.mode && equalOptionalText(a.group, b.group);
}

// The id, name and prompt are read as required fields, the icon, mode and group as optional ones.
AIPrompt AIPrompt::fromJson(const Json::Value& value) {
    if (!value.is_object()) throw Json::DecodeError("a prompt is not a JSON object");
    const Json::FieldReader fields(value);
    std::string id = fields.text("id");
    std::string name = fields.text("name");
    std::string prompt = fields.text("prompt");
    std::optional<std::string> icon = fields.optionalText("icon");
    std::optional<AIMode> mode;
    if (const json* raw = fields.optional("mode")) {
        mode = AIMode::fromRawValue(fields.asText(*raw, "mode"));
        // An unknown mode is an error because leaving it absent would make action() treat the
        // prompt as a replacing one. The replace handler keeps dump from throwing its own
        // exception on invalid UTF-8 while the message is built.
        if (!mode) throw Json::DecodeError("unknown mode " + raw->dump(-1, ' ', false, json::error_handler_t::replace));
    }
    std::optional<std::string> group = fields.optionalText("group");
    return AIPrompt(std::move(id), std::move(name), std::move(prompt), std::move(icon), mode, std::move(group));
}

Json::Value AIPrompt::toJson() const {
    json object = json::object();
    object["id"] = id;
    object["name"] = name;
    object["prompt"] = prompt;
    // Absent fields are left out rather than written as null.
    if (icon) object["icon"] = *icon;
    if (mode) object["mode"] = std::string(mode->rawValue());
    if (group) object["group"] = *group;
    return object;
}

AIPrompt AIPrompt::decode(std::string_view text) {
    return fromJson(Json::parse(text));
}

std::string AIPrompt::encode() const {
    return Json::writeCompact(toJson());
}

// One bad prompt fails the whole list; no partial list is returned.
std::vector<AIPrompt> AIPrompt::decodeList(std::string_view text) {
    json list = Json::parse(text);
    if (!list.is_array()) throw Json::DecodeError("the prompt list is not a JSON array");
    std::vector<AIPrompt> prompts;
    prompts.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            prompts.push_back(fromJson(list[i]));
        } catch (const Json::DecodeError& error) {
            // The position counts from 1, so a failure at index 1 is reported as "prompt 2 of the
            // list".
            throw Json::DecodeError("prompt " + std::to_string(i + 1) + " of the list: " + error.what());
        }
    }
    return prompts;
}

std::string AIPrompt::encodeList(const std::vector<AIPrompt>& prompts) {
    json list = json::array();
    for (const auto& prompt : prompts) list.push_back(prompt.toJson());
    return Json::writeCompact(list);
}

// --- AIProvider ------------------------------------------------------------------------------

std::string_view AIProvider::rawValue() const {
    return value_ == gemini ? "gemini" : "openrouter";
}

std::string_view AIProvider::title() const {
    return value_ == gemini ? "Google Gemini" : "OpenRouter";
}

std::optional<AIProvider> AIProvider::fromRawValue(std::string_view text) {
    if (text == "gemini") return AIProvider(gemini);
    if (text == "openrouter") return AIProvider(openrouter);
    return std::nullopt;
}

const std::array<AIProvider, 2>& AIProvider::allCases() {
    static const std::array<AIProvider, 2> cases{AIProvider(gemini), AIProvider(openrouter)};
    return cases;
}

// --- Stream lines shared by both services ------------------------------------------------------

namespace {

// The payload of a "data:" line: the rest of the line without surrounding spaces and
// tabs; absent for any other line (event names, comments, blank lines).
std::optional<std::string> dataPayload(std::string_view line) {
    // The space after the colon is optional: "data: {}" and "data:{}" both give "{}". A bare
    // "data:" gives an empty string, which is still a payload and not an absent one. substr
    // shortens itself on lines under five characters.
    constexpr std::string_view prefix = "data:";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return Text::trimmingWhitespace(line.substr(prefix.size()));
}

// A parsed payload when it is a JSON object.
std::optional<json> payloadObject(std::string_view payload) {
    // Valid JSON that is an array, number or string is refused too, so callers can use find on the
    // result as an object.
    auto value = Json::tryParse(payload);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// The message string inside {"error": {"message": ...}}.
std::optional<std::string> replyMessage(std::string_view body) {
    // An error body may be plain text or a web page; that gives no message, and errorMessage then
    // falls back to a general sentence.
    auto value = payloadObject(body);
    if (!value) return std::nullopt;
    auto error = value->find("error");
    if (error == value->end() || !error->is_object()) return std::nullopt;
    auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

// A non-empty string member.
std::optional<std::string> nonEmptyText(const json& object, const char* key) {
    // A null, a number, a missing key and "" are treated alike, so stream steps that carry no text
    // produce no part.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// --- OpenRouter ------------------------------------------------------------------------------

namespace OpenRouter {

// The address is parsed once, on the first call. value() throws if the constant text does not
// parse, so a mistake in it shows at once.
const Platform::Url& endpoint() {
    static const Platform::Url address = Platform::Url::parse(std::string(apiSite) + "/api/v1/chat/completions").value();
    return address;
}

const Platform::Url& keyPage() {
    static const Platform::Url address = Platform::Url::parse(std::string(webSite) + "/settings/keys").value();
    return address;
}

// An empty string means that no body could be made: either reasoning is not a JSON object or the
// JSON could not be written. A null reasoning pointer is fine and leaves the field out.
std::string body(std::string_view model, std::string_view prompt, std::string_view text,
                 const Json::Value* reasoning, double temperature) {
    if (reasoning != nullptr && !reasoning->is_object()) return {};
    std::string content;
    content.reserve(prompt.size() + 2 + text.size());
    // The prompt and the text are parted by one blank line, which is the 2 in the reserve.
    content.append(prompt).append("\n\n").append(text);

    json object = json::object();
    object["model"] = std::string(model);
    object["stream"] = true;
    object["temperature"] = temperature;
    // json::array forces a list. In nlohmann's brace syntax a list of pairs that start with a
    // string becomes an object, which is what the inner braces rely on for role and content.
    object["messages"] = json::array({json{{"role", "user"}, {"content", std::move(content)}}});
    // Asks OpenRouter to prefer the provider with the lowest latency among those that offer the
    // model.
    object["provider"] = json{{"sort", "latency"}};
    if (reasoning != nullptr) object["reasoning"] = *reasoning;
    try {
        return Json::writeCompact(object);
    } catch (const Json::EncodeError&) {
        return {};
    }
}

// Gives zero, one or two parts for a line. The closing "[DONE]" mark, comments and malformed lines
// all give none, so a caller can pass every line without sorting them first.
std::vector<StreamPart> parts(std::string_view line) {
    auto payload = dataPayload(line);
    if (!payload || *payload == "[DONE]") return {};
    auto object = payloadObject(*payload);
    if (!object) return {};
    auto choices = object->find("choices");
    if (choices == object->end() || !choices->is_array() || choices->empty()) return {};
    // The choices read as a list of objects or not at all.
    if (!std::all_of(choices->begin(), choices->end(), [](const json& choice) { return choice.is_object(); }))
        return {};
    // Only the first choice is read, though every choice had to be an object for the line to
    // count.
    const json& first = choices->front();
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return {};

    std::vector<StreamPart> result;
    // Reasoning comes before content when a line has both, and the flag tells them apart:
    // reasoning "hm" with content "Hi" gives ("hm", true), then ("Hi", false).
    if (auto reasoning = nonEmptyText(*delta, "reasoning")) result.push_back({std::move(*reasoning), true});
    if (auto content = nonEmptyText(*delta, "content")) result.push_back({std::move(*content), false});
    return result;
}

// A failure can arrive inside a stream that began with a success status, so parts alone would pass
// over it silently. Lines without an error object give nothing.
std::optional<std::string> streamError(std::string_view line) {
    auto payload = dataPayload(line);
    if (!payload) return std::nullopt;
    auto object = payloadObject(*payload);
    if (!object) return std::nullopt;
    auto error = object->find("error");
    if (error == object->end() || !error->is_object()) return std::nullopt;
    auto message = error->find("message");
    if (message != error->end() && message->is_string()) return message->get<std::string>();
    // The error object is present but has no message text; a general sentence still tells the
    // caller that the stream failed.
    return std::string("OpenRouter returned an error.");
}

// The listed statuses get a fixed sentence and the body is not read for them. Others use the
// service's own message if there is one, else the number: 500 with an empty body gives "OpenRouter
// returned an error (500)."
std::string errorMessage(int status, std::string_view body) {
    switch (status) {
        case 401:
        case 403:
            return "OpenRouter rejected the API key. Check it in Orvo Settings \u203A AI.";
        case 402:
            return "Your OpenRouter account is out of credits.";
        case 404:
            return "OpenRouter doesn't know that model. Check the model name in Orvo Settings \u203A AI.";
        case 429:
            return "OpenRouter's rate limit was reached. Try again in a moment.";
        default:
            break;
    }
    if (auto message = replyMessage(body)) return *message;
    return "OpenRouter returned an error (" + std::to_string(status) + ").";
}

}  // namespace OpenRouter

// --- Gemini ------------------------------------------------------------------------------

namespace Gemini {

namespace {

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Splits at every character equal to the ASCII separator, dropping empty pieces. Texts
// outside ASCII are cut by user-perceived characters, so a separator carrying a
// combining mark is not a separator.
std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    // A moved-from string has no specified content, so clear() is needed before current is filled
    // again.
    auto flush = [&] {
        if (!current.empty()) pieces.push_back(std::move(current));
        current.clear();
    };
    // Pure ASCII takes the cheap path byte by byte. "gemini--2.5" split at '-' gives "gemini" and
    // "2.5", as the empty piece between the hyphens is dropped.
    if (isAscii(text)) {
        for (char c : text) {
            if (c == separator) flush();
            else current.push_back(c);
        }
    } else {
        for (const auto& character : Text::characters(text)) {
            // A separator with a combining mark is longer than one byte, so it fails the size test
            // and stays in the piece.
            if (character.size() == 1 && character[0] == separator) flush();
            else current += character;
        }
    }
    flush();
    return pieces;
}

// For ASCII text a byte search is exact; otherwise the search is left to Text::contains.
bool containsText(std::string_view text, std::string_view part) {
    if (isAscii(text)) return text.find(part) != std::string_view::npos;
    return Text::contains(text, part);
}

// The set has no slash, colon, question mark or percent sign, so an id made of these characters
// cannot change the shape of the address it is put into.
bool isModelIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

const Platform::Url& keyPage() {
    static const Platform::Url address = Platform::Url::parse(std::string(keySite) + "/apikey").value();
    return address;
}

const Platform::Url& modelsURL() {
    static const Platform::Url address = Platform::Url::parse(std::string(apiSite) + "/v1beta/models?pageSize=1000").value();
    return address;
}

// These are looked for anywhere in an id and in lower case only, so "exp" drops any id that
// contains those three letters in a row.
const std::array<std::string_view, 9>& excludedWords() {
    static constexpr std::array<std::string_view, 9> words{"tts",    "image",    "live",         "audio", "embedding",
                                                           "latest", "robotics", "computer-use", "exp"};
    return words;
}

// Absent means the reply was not a model list, while an empty list means no model passed the
// filter. An element that is not an object spoils the whole reply; an object with missing or odd
// fields is only skipped.
std::optional<std::vector<std::string>> textModels(std::string_view reply) {
    auto object = payloadObject(reply);
    if (!object) return std::nullopt;
    auto models = object->find("models");
    if (models == object->end() || !models->is_array()) return std::nullopt;
    if (!std::all_of(models->begin(), models->end(), [](const json& model) { return model.is_object(); }))
        return std::nullopt;

    constexpr std::string_view namePrefix = "models/gemini-";
    std::vector<std::string> ids;
    for (const json& model : *models) {
        // A method list with an element that is not a string counts as no methods.
        std::vector<std::string> methods;
        if (auto it = model.find("supportedGenerationMethods"); it != model.end())
            methods = Json::stringArray(*it).value_or(std::vector<std::string>{});
        // Only models that can generate content are of use to streamURL's request.
        if (std::find(methods.begin(), methods.end(), "generateContent") == methods.end()) continue;

        auto name = model.find("name");
        if (name == model.end() || !name->is_string()) continue;
        const auto& nameText = name->get_ref<const std::string&>();
        if (nameText.compare(0, namePrefix.size(), namePrefix) != 0) continue;
        // The check covers "models/gemini-" but only "models/" is cut off:
        // "models/gemini-2.5-flash" becomes "gemini-2.5-flash", which version() and latestFlash()
        // expect.
        std::string id = nameText.substr(std::string_view("models/").size());

        const auto& words = excludedWords();
        if (std::any_of(words.begin(), words.end(), [&](std::string_view word) { return containsText(id, word); }))
            continue;
        // An id that cannot form a request address is left out, so a listed model does not fail
        // later for that reason.
        if (!streamURL(id)) continue;
        // The first of several equal ids is kept.
        if (std::any_of(ids.begin(), ids.end(), [&](const std::string& seen) { return Text::equal(seen, id); }))
            continue;
        ids.push_back(std::move(id));
    }
    // Newest first, by the same order that latestFlash uses.
    std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) { return newer(a, b); });
    return ids;
}

std::optional<Platform::Url> streamURL(std::string_view model) {
    std::string id = Text::trimmingWhitespace(model);
    // The empty check is needed because all_of is true for an empty string. Spaces around the id
    // are trimmed before this, but one inside it refuses the id.
    if (id.empty() || !std::all_of(id.begin(), id.end(), isModelIdCharacter)) return std::nullopt;
    // With alt=sse the reply comes as server-sent events, the "data:" lines that text() reads.
    return Platform::Url::parse(std::string(apiSite) + "/v1beta/models/" + id + ":streamGenerateContent?alt=sse");
}

// The numbers come from the second hyphen-separated piece: "gemini-2.5-flash" gives 2 and 5,
// "gemini-3-pro" gives 3. Parts that do not parse as integers are skipped, and an id without a
// second piece gives an empty list.
std::vector<std::int64_t> version(std::string_view id) {
    auto pieces = splitDroppingEmpty(id, '-');
    if (pieces.size() < 2) return {};
    std::vector<std::int64_t> numbers;
    for (const auto& piece : splitDroppingEmpty(pieces[1], '.')) {
        if (auto number = Platform::Numbers::parseInt(piece)) numbers.push_back(*number);
    }
    return numbers;
}

// Orders by version, then finished before preview, then text descending. Two equal ids are not
// newer than each other, which the sort and min_element require of a comparison.
bool newer(std::string_view a, std::string_view b) {
    auto va = version(a);
    auto vb = version(b);
    std::size_t length = std::max(va.size(), vb.size());
    // Padding with zeros lets lists of different length compare: 3 against 2.5 becomes (3, 0)
    // against (2, 5), and 2 equals 2.0. Comparing numbers rather than text puts 2.10 above 2.9.
    va.resize(length, 0);
    vb.resize(length, 0);
    if (va != vb) return va > vb;

    bool previewA = containsText(a, "preview");
    bool previewB = containsText(b, "preview");
    // With equal versions, a is newer exactly when b is the preview.
    if (previewA != previewB) return previewB;

    // UTF-8 byte order of the normalised forms is their code-point order.
    if (isAscii(a) && isAscii(b)) return a > b;
    return Text::nfc(a) > Text::nfc(b);
}

std::optional<std::string> latestFlash(const std::vector<std::string>& ids) {
    // A version number must follow "gemini-" and the name must end after "flash" or a preview
    // suffix: "gemini-2.5-flash" and "gemini-2.5-flash-preview-05-20" match,
    // "gemini-2.5-flash-lite" does not.
    static const Platform::Regex flash(R"(^gemini-\d+(\.\d+)*-flash(-preview(-[0-9-]+)?)?$)",
                                       Platform::Regex::Options{.timeLimit = 10});
    std::vector<std::string> matching;
    for (const auto& id : ids) {
        if (flash.matchesWhole(id)) matching.push_back(id);
    }
    if (matching.empty()) return std::nullopt;
    // Under newer the smallest element is the newest one, so min_element is right here and the ids
    // need not be sorted.
    return *std::min_element(matching.begin(), matching.end(),
                             [](const std::string& a, const std::string& b) { return newer(a, b); });
}

// The model is not part of this body; it goes into the address from streamURL. As with OpenRouter,
// an empty string means the JSON could not be written.
std::string body(std::string_view prompt, std::string_view text) {
    std::string content;
    content.reserve(prompt.size() + 2 + text.size());
    content.append(prompt).append("\n\n").append(text);
    json object = json::object();
    object["contents"] = json::array({json{{"parts", json::array({json{{"text", std::move(content)}}})}}});
    object["generationConfig"] = json{{"temperature", 0.3}};
    try {
        return Json::writeCompact(object);
    } catch (const Json::EncodeError&) {
        return {};
    }
}

// Gives the text of the first candidate in one line of the stream, or nothing when the line has
// none, so absence does not mean that the stream has ended.
std::optional<std::string> text(std::string_view line) {
    auto payload = dataPayload(line);
    if (!payload) return std::nullopt;
    auto object = payloadObject(*payload);
    if (!object) return std::nullopt;
    auto isObject = [](const json& value) { return value.is_object(); };
    auto candidates = object->find("candidates");
    if (candidates == object->end() || !candidates->is_array() || candidates->empty() ||
        !std::all_of(candidates->begin(), candidates->end(), isObject))
        return std::nullopt;
    const json& first = candidates->front();
    auto content = first.find("content");
    if (content == first.end() || !content->is_object()) return std::nullopt;
    auto parts = content->find("parts");
    if (parts == content->end() || !parts->is_array() || !std::all_of(parts->begin(), parts->end(), isObject))
        return std::nullopt;

    std::string joined;
    // A step may be split over several parts: "Hel" and "lo" give "Hello". Parts without a text
    // string are skipped.
    for (const json& part : *parts) {
        auto piece = part.find("text");
        if (piece != part.end() && piece->is_string()) joined += piece->get_ref<const std::string&>();
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string errorMessage(int status, std::string_view body) {
    const std::string keySentence = "Gemini rejected the API key. Check it in Orvo Settings \u203A AI.";
    // Read before the switch because status 400 needs the message to choose its sentence.
    auto message = replyMessage(body);
    switch (status) {
        case 400:
            // Letter case does not matter: the service writes "API key" and "api key".
            if (containsText(Text::lowercased(message.value_or("")), "api key")) return keySentence;
            break;
        case 401:
        case 403:
            return keySentence;
        case 404:
            return "Gemini doesn't know that model. Check the model name in Orvo Settings \u203A AI.";
        case 429:
            return "Gemini's rate limit was reached. Try again in a moment.";
        default:
            break;
    }
    if (message) return *message;
    return "Gemini returned an error (" + std::to_string(status) + ").";
}

}  // namespace Gemini

}  // namespace OrvoCore
