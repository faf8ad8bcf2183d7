#pragma once
// Voice commands: a dictated sentence that opens an application, searches the web or
// saves a note. Fixed phrase rules recognise most commands; when none applies the host
// may run its text classifier against `questions` and pass the probabilities back. The
// result is one Action for the host to carry out.
//
// The two application look-ups share one name in the command vocabulary ("app" by name
// and "app" by mention); here they are appByName and appByMention.
#include "OrvoCore/Export.hpp"
#include "Platform/Url.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::VoiceCommand {

// What a command asks for. Stored as "app", "search", "note".
class Intent {
public:
    enum Case : std::uint8_t { app, search, note };

    constexpr Intent(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    std::string_view rawValue() const;
    // Exactly the three stored texts.
    static std::optional<Intent> fromRawValue(std::string_view text);
    static const std::array<Intent, 3>& allCases();

private:
    Case value_;
};

// The classifier's probabilities per intent (the map's order decides nothing but ties).
using Probabilities = std::map<Intent, double>;

constexpr double modelThreshold = 0.5;
constexpr int modelMinWords = 3;

// The classifier's yes/no hypotheses, one per intent, in this order.
const std::array<std::pair<Intent, std::string_view>, 3>& questions();

// A recognised command: its intent and the text it is about.
struct Match {
    Intent intent;
    std::string payload;
    friend ORVO_EXPORT bool operator==(const Match& a, const Match& b);
};

// Trimmed, trailing . ! ? , ; : … removed, runs of whitespace made one space; case kept.
std::string clean(std::string_view text);
// The first phrase rule that matches the cleaned text (note, search, app, app), with its
// payload cleaned; else a search for the whole text when it starts with a question word
// and has at least three words; else nothing.
std::optional<Match> rule(std::string_view text);
// The most probable intent when it reaches modelThreshold and the cleaned transcript has
// at least modelMinWords words. Entries that are not a number are ignored.
std::optional<Intent> decide(const Probabilities& probabilities, std::string_view transcript);
// The rule's payload when a rule gives this intent, else the cleaned text.
std::string payload(Intent intent, std::string_view text);
// The template with every "%s" replaced by the percent-encoded query (a URL query's
// allowed characters minus "&+=?#"), parsed as an address. The template is the user's
// own setting: "%s" belongs in its query, where the encoded text cannot change the
// address's host or path.
std::optional<Platform::Url> searchURL(std::string_view query, std::string_view templateText);

// One installed application as the host lists it.
struct AppEntry {
    std::string name;
    std::string path;
    friend ORVO_EXPORT bool operator==(const AppEntry& a, const AppEntry& b);
};

// What the host does next.
struct OpenApp {
    std::string name;
    std::string path;
    friend ORVO_EXPORT bool operator==(const OpenApp& a, const OpenApp& b);
};
struct Search {
    std::string query;
    friend ORVO_EXPORT bool operator==(const Search& a, const Search& b);
};
struct Note {
    std::string text;
    friend ORVO_EXPORT bool operator==(const Note& a, const Note& b);
};
// No command recognised, or nothing usable in it: the text goes to the launcher.
struct Launcher {
    std::string text;
    friend ORVO_EXPORT bool operator==(const Launcher& a, const Launcher& b);
};
using Action = std::variant<OpenApp, Search, Note, Launcher>;

// The action for a dictated text. `probabilities` is absent when the classifier was not
// run; `apps` is the list of installed applications.
Action action(std::string_view text, const std::optional<Probabilities>& probabilities,
              const std::vector<AppEntry>& apps);

// The application a spoken name means: an exact match of the normalised names (lower
// case, ".app" removed, letters and numbers only), else the only prefix match (or the
// single shortest one for keys over three characters), else the only entry with a word
// of that name. Nothing for keys under two characters or ambiguous names.
std::optional<AppEntry> appByName(std::string_view name, const std::vector<AppEntry>& apps);
// The application whose name (as words of three characters or more) occurs as whole
// words in the sentence; the longest listed name wins.
std::optional<AppEntry> appByMention(std::string_view text, const std::vector<AppEntry>& apps);

}  // namespace OrvoCore::VoiceCommand

template <>
struct std::hash<OrvoCore::VoiceCommand::Intent> {
    std::size_t operator()(OrvoCore::VoiceCommand::Intent intent) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<OrvoCore::VoiceCommand::Intent::Case>(intent)));
    }
};

ORVO_EXPORT_END
