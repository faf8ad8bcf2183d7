#pragma once
// AI assistance: the prompt record and its answer mode, the provider choice, and the
// request bodies, stream lines and error replies of the two AI services. Nothing here
// talks to the network: the host sends the bodies and hands back each reply line.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// What an answer does with the text it was made from. Stored as "replace" / "insert".
class AIMode {
public:
    enum Case : std::uint8_t { replace, insert };

    constexpr AIMode(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // "replace" or "insert".
    std::string_view rawValue() const;
    // "Replace" or "Insert".
    std::string_view title() const;
    AIMode other() const;

    // Only the two stored texts, exactly (so "Insert" gives no mode).
    static std::optional<AIMode> fromRawValue(std::string_view text);
    static const std::array<AIMode, 2>& allCases();

private:
    Case value_;
};

// One AI prompt: an instruction sent ahead of the user's text.
struct AIPrompt {
    std::string id;
    std::string name;
    std::string prompt;
    std::optional<std::string> icon;
    std::optional<AIMode> mode;
    std::optional<std::string> group;

    AIPrompt(std::string id, std::string name, std::string prompt,
             std::optional<std::string> icon = std::nullopt,
             std::optional<AIMode> mode = std::nullopt,
             std::optional<std::string> group = std::nullopt);

    // The mode, or replace when none is set.
    AIMode action() const;
    // The icon when it is one of AIMenu::icons() exactly, else "spark".
    std::string symbol() const;

    // The seven prompts that come with the launcher, in menu order.
    static const std::vector<AIPrompt>& builtIn();

    // Texts compare by canonical equivalence; an absent field equals only an absent one.
    friend ORVO_EXPORT bool operator==(const AIPrompt& a, const AIPrompt& b);

    // --- JSON form: an object keyed by the field names -----------------------------
    // Throws Platform::Json::DecodeError when the value is not a prompt object.
    static AIPrompt fromJson(const Platform::Json::Value& value);
    // Absent optional fields are left out, never written as null.
    Platform::Json::Value toJson() const;

    // One prompt object as text. Throws Platform::Json::DecodeError.
    static AIPrompt decode(std::string_view json);
    // Compact JSON. Throws Platform::Json::EncodeError when a field is not UTF-8.
    std::string encode() const;

    // A prompt list is a JSON array of prompt objects. Reading is all or nothing: one
    // element that is not a prompt fails the whole list (DecodeError naming the
    // element), so a caller never mistakes a partly read file for the whole list.
    static std::vector<AIPrompt> decodeList(std::string_view json);
    // Compact JSON array in list order. Throws Platform::Json::EncodeError.
    static std::string encodeList(const std::vector<AIPrompt>& prompts);
};

// The AI service the user chose. Stored as "gemini" / "openrouter".
class AIProvider {
public:
    enum Case : std::uint8_t { gemini, openrouter };

    constexpr AIProvider(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    std::string_view rawValue() const;
    // "Google Gemini" or "OpenRouter".
    std::string_view title() const;

    static std::optional<AIProvider> fromRawValue(std::string_view text);
    static const std::array<AIProvider, 2>& allCases();

private:
    Case value_;
};

// A piece of a streamed reply: answer text, or the model's reasoning when thought.
struct StreamPart {
    std::string text;
    bool thought = false;
    friend bool operator==(const StreamPart&, const StreamPart&) = default;
};

// OpenRouter's chat-completions interface.
namespace OpenRouter {

// The site the requests go to and the site where users make keys.
inline constexpr std::string_view apiSite = "https://openrouter.ai";
inline constexpr std::string_view webSite = "https://openrouter.ai";

// "https://openrouter.ai/api/v1/chat/completions"
const Platform::Url& endpoint();
// "https://openrouter.ai/settings/keys"
const Platform::Url& keyPage();
inline constexpr std::string_view defaultModel = "google/gemini-3.6-flash";

// The compact JSON request body: model, stream, temperature, one user message
// (prompt, two line feeds, text), provider sorting by latency, and reasoning
// unchanged when given (nullptr leaves the key out). Empty when the body cannot be
// written as JSON (a number that is not finite, a text that is not UTF-8, or a
// reasoning value that is not an object).
std::string body(std::string_view model, std::string_view prompt, std::string_view text,
                 const Platform::Json::Value* reasoning, double temperature);

// The reasoning and answer pieces of one line of the streamed reply (reasoning first).
std::vector<StreamPart> parts(std::string_view line);

// The error sentence one streamed line carries, if any.
std::optional<std::string> streamError(std::string_view line);

// The sentence shown for an HTTP error reply.
std::string errorMessage(int status, std::string_view body);

}  // namespace OpenRouter

// Google's generative-language interface.
namespace Gemini {

// The site of the interface (model list and streaming) and the site where users make keys.
inline constexpr std::string_view apiSite = "https://generativelanguage.googleapis.com";
inline constexpr std::string_view keySite = "https://aistudio.google.com";

inline constexpr std::string_view defaultModel = "gemini-flash-latest";
// "https://aistudio.google.com/apikey"
const Platform::Url& keyPage();
// "https://generativelanguage.googleapis.com/v1beta/models?pageSize=1000"
const Platform::Url& modelsURL();

// Model ids that contain one of these are not offered for text, in this order.
const std::array<std::string_view, 9>& excludedWords();

// The ids of the text models in a model list reply, newest first and without repeats;
// absent when the reply is not an object with a "models" array of objects.
std::optional<std::vector<std::string>> textModels(std::string_view reply);

// The streaming address of a model; absent unless the id (without surrounding spaces
// and tabs) is made only of ASCII letters, digits, ".", "_" and "-".
std::optional<Platform::Url> streamURL(std::string_view model);

// The numbers of an id's second "-" piece ("gemini-2.5-flash" gives 2, 5).
std::vector<std::int64_t> version(std::string_view id);

// True when a counts as newer than b: a strict total order, newest first.
bool newer(std::string_view a, std::string_view b);

// The newest id of the form "gemini-<version>-flash", optionally "-preview[-date]".
std::optional<std::string> latestFlash(const std::vector<std::string>& ids);

// The compact JSON request body: one text part (prompt, two line feeds, text) and a
// temperature of 0.3. Empty when it cannot be written (a text that is not UTF-8).
std::string body(std::string_view prompt, std::string_view text);

// The answer text of one line of the streamed reply; absent when there is none.
std::optional<std::string> text(std::string_view line);

// The sentence shown for an HTTP error reply.
std::string errorMessage(int status, std::string_view body);

}  // namespace Gemini

}  // namespace OrvoCore

template <>
struct std::hash<OrvoCore::AIMode> {
    std::size_t operator()(OrvoCore::AIMode mode) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<OrvoCore::AIMode::Case>(mode)));
    }
};

template <>
struct std::hash<OrvoCore::AIProvider> {
    std::size_t operator()(OrvoCore::AIProvider provider) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<OrvoCore::AIProvider::Case>(provider)));
    }
};

ORVO_EXPORT_END
