/*
 * Turns a dictated sentence into one Action. The text is cleaned and tried against anchored phrase
 * patterns in a fixed order; without a match, the caller's probabilities are reduced to an intent
 * or to nothing. For an app intent the payload is looked up by name in the caller's list and then,
 * on the classifier path only, the whole sentence is searched for a listed name. What leads
 * nowhere ends as a Launcher that carries the text on. The compiled patterns are function statics,
 * built at first use and shared by later calls.
 */
#include "OrvoCore/VoiceCommands.hpp"

#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <cmath>
#include <stdexcept>

namespace OrvoCore::VoiceCommand {

namespace Text = Platform::Text;

// ---------------------------------------------------------------- vocabulary

std::string_view Intent::rawValue() const {
    switch (value_) {
    case app: return "app";
    case search: return "search";
    case note: return "note";
    }
    // Reached only by a value cast from outside the enumerators. As the switch has no default,
    // compilers can warn here when an enumerator is added.
    return "app";
}

std::optional<Intent> Intent::fromRawValue(std::string_view text) {
    // The stored texts live in rawValue alone, and the comparison is exact: "App" gives nothing.
    for (Intent intent : allCases())
        if (intent.rawValue() == text) return intent;
    return std::nullopt;
}

const std::array<Intent, 3>& Intent::allCases() {
    // fromRawValue searches this list, so an intent left out of it could not be read back.
    static const std::array<Intent, 3> cases{app, search, note};
    return cases;
}

const std::array<std::pair<Intent, std::string_view>, 3>& questions() {
    static const std::array<std::pair<Intent, std::string_view>, 3> hypotheses{{
        {Intent::app, "Is the user asking to open or launch an application?"},
        {Intent::search, "Is the user asking to search the web or look something up?"},
        {Intent::note, "Is the user asking to save a note or remember some text?"},
    }};
    return hypotheses;
}

// Every text field below is compared through Text::equal, so all these types share one notion of
// equal text.
bool operator==(const Match& a, const Match& b) { return a.intent == b.intent && Text::equal(a.payload, b.payload); }
bool operator==(const AppEntry& a, const AppEntry& b) { return Text::equal(a.name, b.name) && Text::equal(a.path, b.path); }
bool operator==(const OpenApp& a, const OpenApp& b) { return Text::equal(a.name, b.name) && Text::equal(a.path, b.path); }
bool operator==(const Search& a, const Search& b) { return Text::equal(a.query, b.query); }
bool operator==(const Note& a, const Note& b) { return Text::equal(a.text, b.text); }
bool operator==(const Launcher& a, const Launcher& b) { return Text::equal(a.text, b.text); }

namespace {

// Dictated text is short; a pathological text must not stall the caller.
constexpr int patternTimeLimit = 10;

struct PhraseRule {
    Intent intent;
    std::optional<Platform::Regex> regex;  // absent when the pattern did not compile
};

std::optional<Platform::Regex> compile(std::string_view pattern, bool caseInsensitive) {
    try {
        return Platform::Regex(pattern, {.caseInsensitive = caseInsensitive, .timeLimit = patternTimeLimit});
    } catch (const std::invalid_argument&) {
        // A refused pattern costs only its own rule: the callers test for an absent regex and
        // carry on without it.
        return std::nullopt;
    }
}

// The payload is the only capturing group ("x") of every command pattern: group 1.
const std::vector<PhraseRule>& phraseRules() {
    // Order decides where patterns overlap. "put down the shop is open" is a note about "the shop
    // is open"; the last app pattern would also match it, with "down the shop is" as the name.
    static const std::vector<PhraseRule> rules = [] {
        std::vector<PhraseRule> list;
        list.push_back({Intent::note, compile(
            R"(^(?:(?:please|can you|could you)\s+)?(?:(?:take|make|add|write|create|save)\s+(?:a\s+)?(?:quick\s+)?note(?:\s+(?:that|saying|to say))?|new (?:quick )?note|quick note|idea|note(?:\s+(?:that|to self|down))?|remember(?:\s+that)?|remind me(?:\s+that)?|don't let me forget(?:\s+(?:that|about))?|(?:jot|write|put|note)(?:\s+this)?\s+down(?:\s+that)?|log that|keep this(?:\s+for later)?|save this)[.:,]?\s+(?<x>.+)$)",
            true)});
        // White space and a payload must follow the opening words, so "google" alone is no search.
        // Optional words are given back when nothing else is left: "search for" has the payload
        // "for".
        list.push_back({Intent::search, compile(
            R"(^(?:(?:can you|could you|please)\s+)?(?:search(?:\s+(?:the web|the internet|online|google))?(?:\s+for)?|google|look up|look for|find(?:\s+out)?|web search(?:\s+for)?|tell me about|i wonder|any news (?:about|on))\s+(?<x>.+)$)",
            true)});
        // The payload is lazy so that the optional endings stay out of it: "Open up the Mail app,
        // please" gives "Mail". A greedy group would run to the end of the sentence and take "app,
        // please" with it.
        list.push_back({Intent::app, compile(
            R"(^(?:(?:can you|could you|please|hey orvo,?)\s+)?(?:open|launch|start|run|fire up|bring up|pull up|switch to|go to|take me to|show me|i want to use)\s+(?:up\s+)?(?:my\s+|the\s+)?(?<x>.*?)(?:\s+(?:app|application))?(?:,?\s+(?:for me|please|now))?$)",
            true)});
        list.push_back({Intent::app, compile(
            R"(^(?:(?:can you|could you|please|let's|let us|i need to)\s+)?(?:get|i need|i want|put)\s+(?:my\s+|the\s+)?(?<x>.+?)\s+(?:up|open|going|running|started)(?:,?\s+(?:for me|please|now))?$)",
            true)});
        return list;
    }();
    return rules;
}

const std::optional<Platform::Regex>& questionWords() {
    // The final \b keeps longer words out: "island weather today" does not count as starting with
    // "is".
    static const std::optional<Platform::Regex> regex =
        compile(R"(^(?:who|what|what's|when|where|why|how|which|is|are|does|do|did|can|will)\b)", true);
    return regex;
}

// A character separates words when its first scalar is Unicode white space.
bool isWhitespaceCharacter(const std::string& character) {
    const std::u32string scalars = Text::scalars(character);
    return !scalars.empty() && Text::hasWhiteSpaceProperty(scalars.front());
}

std::vector<std::string> words(const std::vector<std::string>& characters) {
    std::vector<std::string> out;
    std::string word;
    for (const std::string& character : characters) {
        if (isWhitespaceCharacter(character)) {
            // Runs of white space leave the word empty, so no empty word is ever stored.
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string holds an unspecified value; it must be cleared before the next
            // word is built in it.
            word.clear();
        } else {
            word += character;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::size_t wordCount(std::string_view text) { return words(Text::characters(text)).size(); }

bool isTrailingPunctuation(const std::string& character) {
    static const std::array<std::string_view, 7> set{".", "!", "?", ",", ";", ":", "\u2026"};
    for (std::string_view mark : set)
        if (character == mark) return true;
    return false;
}

// Lower case, every ".app" removed, then only the characters that are letters or numbers.
std::string normalisedName(std::string_view text) {
    // Lowering the case first lets the search below find ".App" too. "My-Notes 2.app" ends as
    // "mynotes2".
    const std::string lower = Text::lowercased(text);
    std::string removed;
    std::size_t from = 0;
    for (std::size_t at = lower.find(".app"); at != std::string::npos; at = lower.find(".app", from)) {
        removed.append(lower, from, at - from);
        // Skips the four bytes of ".app". The search goes on in the original text, so a ".app"
        // that only forms when the two sides are joined is not removed.
        from = at + 4;
    }
    removed.append(lower, from, std::string::npos);

    std::string out;
    for (const std::string& character : Text::characters(removed)) {
        const std::u32string scalars = Text::scalars(character);
        if (!scalars.empty() && (Text::isLetter(scalars.front()) || Text::isNumber(scalars.front()))) out += character;
    }
    // Composed form makes an accent typed as a separate mark equal to the single accented letter,
    // as the keys are compared with plain ==.
    return Text::nfc(out);
}

// Lower case, split at every scalar outside letters, marks and numbers, joined with spaces.
std::string wordForm(std::string_view text) {
    std::string out;
    std::string word;
    // Unlike normalisedName this keeps word boundaries, which appByMention relies on: "Wi-Fi
    // Settings" becomes "wi fi settings".
    for (char32_t scalar : Text::scalars(Text::lowercased(text))) {
        if (Text::isAlphanumeric(scalar)) {
            Text::appendScalar(word, scalar);
            continue;
        }
        if (!word.empty()) {
            if (!out.empty()) out += ' ';
            out += word;
            word.clear();
        }
    }
    if (!word.empty()) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- rules

std::string clean(std::string_view text) {
    // Punctuation goes before the words are split, so the space it leaves behind disappears too:
    // "Hello   world ?!" becomes "Hello world". A text of nothing but marks becomes empty.
    std::vector<std::string> characters = Text::characters(Text::trimmingWhitespaceAndNewlines(text));
    while (!characters.empty() && isTrailingPunctuation(characters.back())) characters.pop_back();
    return joined(words(characters));
}

std::optional<Match> rule(std::string_view text) {
    const std::string t = clean(text);
    for (const PhraseRule& phrase : phraseRules()) {
        if (!phrase.regex) continue;
        const auto match = phrase.regex->firstMatch(t);
        // A group that took no part in the match is absent, and the next rule is tried.
        if (!match || match->groups.size() < 2 || !match->groups[1]) continue;
        return Match{phrase.intent, clean(*match->groups[1])};
    }
    // Must come after the phrase rules: "can you open Mail" also starts with a question word, but
    // has to open Mail and not become a search.
    if (questionWords() && questionWords()->search(t) && wordCount(t) >= 3) return Match{Intent::search, t};
    return std::nullopt;
}

std::optional<Intent> decide(const Probabilities& probabilities, std::string_view transcript) {
    if (wordCount(clean(transcript)) < static_cast<std::size_t>(modelMinWords)) return std::nullopt;
    std::optional<std::pair<Intent, double>> best;
    for (const auto& [intent, probability] : probabilities) {
        // Every comparison with NaN is false, so a NaN stored first could never be replaced by a
        // real probability.
        if (std::isnan(probability)) continue;
        // Strictly greater, so a tie keeps the earlier key: app and note both at 0.7 give app.
        if (!best || probability > best->second) best.emplace(intent, probability);
    }
    // Exactly 0.5 is enough. An empty map, or one of NaN only, ends here as well.
    if (!best || !(best->second >= modelThreshold)) return std::nullopt;
    return best->first;
}

std::string payload(Intent intent, std::string_view text) {
    std::string t = clean(text);
    // A match of another intent is not used: asked for a note, "open Mail" comes back whole.
    if (auto match = rule(t); match && match->intent == intent) return std::move(match->payload);
    return t;
}

std::optional<Platform::Url> searchURL(std::string_view query, std::string_view templateText) {
    // These characters have a meaning of their own in an address, so they are encoded to keep the
    // query inside one value: "C++ & C" becomes "C%2B%2B%20%26%20C".
    static const Platform::UrlCharacterSet allowed = Platform::UrlCharacterSet::urlQueryAllowed().removing("&+=?#");
    const auto encoded = Platform::percentEncode(query, allowed);
    if (!encoded) return std::nullopt;
    std::string address;
    std::size_t from = 0;
    // Only the template is scanned, never the text put in. A template without "%s" is parsed as it
    // stands, and the query is not used.
    for (std::size_t at = templateText.find("%s"); at != std::string_view::npos; at = templateText.find("%s", from)) {
        address.append(templateText.substr(from, at - from));
        address += *encoded;
        from = at + 2;
    }
    address.append(templateText.substr(from));
    return Platform::Url::parse(address);
}

// ---------------------------------------------------------------- actions

Action action(std::string_view text, const std::optional<Probabilities>& probabilities,
              const std::vector<AppEntry>& apps) {
    const std::string t = clean(text);
    if (t.empty()) return Launcher{""};

    Intent intent = Intent::app;
    std::string commandText;
    const std::optional<Match> matched = rule(t);
    // Remembered because a failed app look-up goes on differently after a rule than after the
    // classifier.
    const bool rulePath = matched.has_value();
    if (matched) {
        intent = matched->intent;
        commandText = matched->payload;
    } else {
        if (!probabilities) return Launcher{t};
        const auto decided = decide(*probabilities, t);
        if (!decided) return Launcher{t};
        intent = *decided;
        // No rule matched, so this is the cleaned sentence and not an extracted name.
        commandText = payload(intent, t);
    }

    switch (static_cast<Intent::Case>(intent)) {
    case Intent::app:
        if (auto entry = appByName(commandText, apps)) return OpenApp{entry->name, entry->path};
        if (!rulePath) {
            if (auto entry = appByMention(t, apps)) return OpenApp{entry->name, entry->path};
            return Launcher{t};
        }
        // A rule's payload can be empty after cleaning: "open ? please" captures "?", which cleans
        // to nothing, so the whole sentence is passed on.
        return Launcher{commandText.empty() ? t : commandText};
    case Intent::search:
        if (commandText.empty()) return Launcher{t};
        return Search{commandText};
    case Intent::note:
        if (commandText.empty()) return Launcher{t};
        return Note{commandText};
    }
    return Launcher{t};
}

std::optional<AppEntry> appByName(std::string_view name, const std::vector<AppEntry>& apps) {
    const std::string key = normalisedName(name);
    const std::size_t keyLength = Text::characterCount(key);
    if (keyLength < 2) return std::nullopt;

    std::vector<std::string> names;
    names.reserve(apps.size());
    for (const AppEntry& entry : apps) names.push_back(normalisedName(entry.name));

    // Exact names come first, so "mail" opens Mail even when Mail Archive is listed before it.
    // Among equal names the first listed wins.
    for (std::size_t i = 0; i < apps.size(); ++i)
        if (names[i] == key) return apps[i];

    std::vector<std::size_t> prefixed;
    for (std::size_t i = 0; i < apps.size(); ++i)
        if (Text::hasPrefix(names[i], key)) prefixed.push_back(i);
    if (prefixed.size() == 1) return apps[prefixed.front()];
    if (prefixed.size() > 1) {
        std::size_t shortest = prefixed.front();
        // Measured on the name as listed, so spaces and a ".app" ending count here.
        std::size_t shortestLength = Text::characterCount(apps[shortest].name);
        bool tied = false;
        for (std::size_t k = 1; k < prefixed.size(); ++k) {
            const std::size_t length = Text::characterCount(apps[prefixed[k]].name);
            if (length < shortestLength) {
                shortest = prefixed[k];
                shortestLength = length;
                // A shorter name ends an earlier tie: lengths 12, 12, 9 choose the 9, while 12, 9,
                // 9 stay tied.
                tied = false;
            } else if (length == shortestLength) {
                tied = true;
            }
        }
        // A tie or a key of two or three characters does not end the search; the word match below
        // still gets its turn.
        if (!tied && keyLength > 3) return apps[shortest];
    }

    std::optional<std::size_t> wordMatch;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // Split before normalising, since normalisedName drops the spaces. "studio" finds "Color
        // Studio" this way, which is no prefix match.
        const std::string lower = Text::lowercased(apps[i].name);
        bool found = false;
        std::size_t from = 0;
        while (!found && from <= lower.size()) {
            std::size_t end = lower.find(' ', from);
            if (end == std::string::npos) end = lower.size();
            if (end > from && normalisedName(std::string_view(lower).substr(from, end - from)) == key) found = true;
            // At the last word this passes lower.size(), which ends the loop.
            from = end + 1;
        }
        if (!found) continue;
        if (wordMatch) return std::nullopt;  // two entries have that word
        wordMatch = i;
    }
    if (wordMatch) return apps[*wordMatch];
    return std::nullopt;
}

std::optional<AppEntry> appByMention(std::string_view text, const std::vector<AppEntry>& apps) {
    // The added spaces let the first and last words match, and only as whole words: " mail " is
    // not in " email me ".
    const std::string haystack = " " + wordForm(clean(text)) + " ";
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const std::string name = wordForm(apps[i].name);
        // Also skips names without letters or digits, whose word form is empty.
        if (Text::characterCount(name) < 3) continue;
        if (!Text::contains(haystack, " " + name + " ")) continue;
        const std::size_t length = Text::characterCount(apps[i].name);
        // With Mail and Mail Archive listed, "the mail archive" contains both and the longer wins;
        // equal lengths keep the earlier entry.
        if (!best || length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    if (best) return apps[*best];
    return std::nullopt;
}

}  // namespace OrvoCore::VoiceCommand
