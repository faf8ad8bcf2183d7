/*
 * Pins down how a spoken transcript becomes an action. The tests follow the path in order: text is
 * cleaned, phrase rules look for an intent and its payload, model probabilities decide where no
 * rule matched, and an app payload is matched against a list of installed apps. Most tests are
 * tables of input and expected result, with an empty optional for no match. The action and
 * matching tests share one app list and refer to it by index, so its order matters. The printers
 * sit in the namespace of the printed types because GoogleTest finds them by argument-dependent
 * lookup.
 */
#include "OrvoCore/VoiceCommands.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <unordered_set>

using namespace OrvoCore;
namespace VC = OrvoCore::VoiceCommand;
using VC::Intent;

namespace OrvoCore::VoiceCommand {
// Readable failures for actions and matches.
void PrintTo(const OpenApp& open, std::ostream* out) { *out << "openApp(" << open.name << ", " << open.path << ")"; }
void PrintTo(const Search& search, std::ostream* out) { *out << "search(" << search.query << ")"; }
void PrintTo(const Note& note, std::ostream* out) { *out << "note(" << note.text << ")"; }
void PrintTo(const Launcher& launcher, std::ostream* out) { *out << "launcher(" << launcher.text << ")"; }
// The quotes make an empty payload or stray blanks visible in a failure message.
void PrintTo(const Match& match, std::ostream* out) { *out << match.intent.rawValue() << ": '" << match.payload << "'"; }
void PrintTo(const AppEntry& entry, std::ostream* out) { *out << entry.name << " @ " << entry.path; }
}  // namespace OrvoCore::VoiceCommand

namespace {

// ---------------------------------------------------------------- vocabulary

TEST(VoiceCommand, IntentsAndQuestions) {
    // Stops the test here on a wrong count, since the loop below indexes the list up to 2.
    ASSERT_EQ(Intent::allCases().size(), 3u);
    const char* raw[] = {"app", "search", "note"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Intent::allCases()[i].rawValue(), raw[i]);
        EXPECT_EQ(Intent::fromRawValue(raw[i]), Intent::allCases()[i]);
        // The questions must stand in the same order as the intents, as the index is shared.
        EXPECT_EQ(VC::questions()[i].first, Intent::allCases()[i]);
    }
    // Raw values match exactly: another case, a plural or a leading blank is not forgiven.
    for (const char* text : {"App", "", "notes", " search"}) EXPECT_FALSE(Intent::fromRawValue(text)) << text;
    EXPECT_EQ(VC::questions()[0].second, "Is the user asking to open or launch an application?");
    EXPECT_EQ(VC::questions()[1].second, "Is the user asking to search the web or look something up?");
    EXPECT_EQ(VC::questions()[2].second, "Is the user asking to save a note or remember some text?");
    EXPECT_EQ(VC::modelThreshold, 0.5);
    EXPECT_EQ(VC::modelMinWords, 3);
    // Needs a hash for Intent that agrees with its equality; the repeated app collapses, leaving
    // two elements.
    std::unordered_set<Intent> set{Intent::app, Intent::note, Intent::app};
    EXPECT_EQ(set.size(), 2u);
}

// Runs of white space, no-break spaces included, become one space, and punctuation goes only from
// the end, so the comma in "Hello, World" stays. In "a ! ." the full stop goes, the space before
// it ends the stripping, and that space is then trimmed, which leaves "a !".
TEST(VoiceCommand, Clean) {
    const std::pair<const char*, const char*> rows[] = {
        {"  Open Safari please!!  ", "Open Safari please"},
        {"wait\u2026 ", "wait"},
        {"a   b", "a b"},
        {"!!!", ""},
        {"", ""},
        {"\n\tHello,\u00A0\u00A0World?!;: \n", "Hello, World"},
        {"a ! .", "a !"},  // an uncovered space stops the stripping
        {"done.\u0301", "done.\u0301"},  // a full stop with a mark is another character
        {"Keep CASE", "Keep CASE"},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(VC::clean(input), expected) << "'" << input << "'";
}

TEST(VoiceCommand, Rules) {
    struct Row {
        const char* text;
        std::optional<VC::Match> expected;
    };
    // Trigger phrases match in any case, but the payload keeps the speaker's own: "OPEN MY MAIL"
    // gives "MAIL". Lead-ins such as "hey orvo," and fillers such as "the", "app" and "please"
    // fall away around the name. A question has no trigger to remove, so the whole cleaned
    // sentence becomes the search query.
    const Row rows[] = {
        {"Take a note that milk is out.", VC::Match{Intent::note, "milk is out"}},
        {"remind me that the bins go out", VC::Match{Intent::note, "the bins go out"}},
        {"don't let me forget about the keys", VC::Match{Intent::note, "the keys"}},
        {"Note: buy stamps", VC::Match{Intent::note, "buy stamps"}},
        {"search for cheap flights", VC::Match{Intent::search, "cheap flights"}},
        {"Look up the weather in Paris", VC::Match{Intent::search, "the weather in Paris"}},
        {"Could you google   rust traits?", VC::Match{Intent::search, "rust traits"}},
        {"hey orvo, open the Safari app please", VC::Match{Intent::app, "Safari"}},
        {"OPEN MY MAIL", VC::Match{Intent::app, "MAIL"}},
        {"get Spotify running", VC::Match{Intent::app, "Spotify"}},
        {"get Spotify up and running", VC::Match{Intent::app, "Spotify up and"}},
        {"let's get the editor going for me", VC::Match{Intent::app, "editor"}},
        {"what time is it", VC::Match{Intent::search, "what time is it"}},
        {"How do magnets work?", VC::Match{Intent::search, "How do magnets work"}},
        {"why not", std::nullopt},
        {"search", std::nullopt},
        {"whatever you say", std::nullopt},  // "what" must end at a word boundary
        {"hello there friend", std::nullopt},
        // Only the ASCII apostrophe is in the phrase; a typographic one is not.
        {"don\u2019t let me forget the keys", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(VC::rule(row.text), row.expected) << "'" << row.text << "'";

    // A payload of punctuation only is cleaned to nothing; the rule still matches.
    EXPECT_EQ(VC::rule("open ... now"), (VC::Match{Intent::app, ""}));
}

TEST(VoiceCommand, DecideAndPayload) {
    // Four words, so the length minimum of three is met and the cases using it depend on the
    // probabilities alone.
    const char* transcript = "open my mail app";
    EXPECT_EQ(VC::decide({{Intent::app, 0.49}, {Intent::search, 0.3}}, transcript), std::nullopt);
    // The threshold is inclusive: 0.5 passes where 0.49 above does not.
    EXPECT_EQ(VC::decide({{Intent::app, 0.5}}, transcript), Intent::app);
    // The highest probability wins, whatever the order of the entries: 0.7 beats 0.6, which is
    // also above the threshold.
    EXPECT_EQ(VC::decide({{Intent::app, 0.2}, {Intent::note, 0.7}, {Intent::search, 0.6}}, transcript), Intent::note);
    // Two words are below the minimum, so even 0.9 is ignored.
    EXPECT_EQ(VC::decide({{Intent::app, 0.9}}, "open mail"), std::nullopt);
    EXPECT_EQ(VC::decide({{Intent::app, 0.9}}, "open  mail ..."), std::nullopt);  // words counted after clean
    EXPECT_EQ(VC::decide({}, transcript), std::nullopt);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so a careless maximum search could get stuck on the first
    // entry. The valid 0.8 must still win.
    EXPECT_EQ(VC::decide({{Intent::app, nan}, {Intent::search, 0.8}}, transcript), Intent::search);

    // The rule's payload is used only if the rule found the same intent. "google cats." is a
    // search by rule, so asking for a search gives "cats", while asking for a note on the next
    // line gives the whole cleaned text.
    EXPECT_EQ(VC::payload(Intent::search, "google cats."), "cats");
    EXPECT_EQ(VC::payload(Intent::note, "google cats."), "google cats");
    EXPECT_EQ(VC::payload(Intent::app, "  launch Xcode now! "), "Xcode");
}

TEST(VoiceCommand, SearchURL) {
    struct Row {
        const char* query;
        const char* templateText;
        std::optional<std::string> expected;
    };
    // Each %s in the template is replaced, and a template without one is returned unchanged.
    // Characters that would alter the query's structure are escaped, so "a&b" becomes a%26b and
    // cannot start a second parameter, while "/", ":" and "@" stay. Other characters are escaped
    // by UTF-8 byte: é becomes %C3%A9. An empty template or a query that is not valid UTF-8 gives
    // no URL.
    const Row rows[] = {
        {"a&b c", "x:?q=%s", "x:?q=a%26b%20c"},
        {"cats", "https://search.example/?q=%s&again=%s", "https://search.example/?q=cats&again=cats"},
        {"1+1=2?#", "https://s.example/?q=%s", "https://s.example/?q=1%2B1%3D2%3F%23"},
        {"caf\u00E9 100%", "https://s.example/?q=%s", "https://s.example/?q=caf%C3%A9%20100%25"},
        {"a/b:c@d", "https://s.example/?q=%s", "https://s.example/?q=a/b:c@d"},
        {"cats", "https://s.example/search", "https://s.example/search"},
        {"cats", "", std::nullopt},
        {"bad\xFF", "https://s.example/?q=%s", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto url = VC::searchURL(row.query, row.templateText);
        // Must be an ASSERT: once both sides agree, a present URL guarantees that the expected
        // text dereferenced below is present too.
        ASSERT_EQ(url.has_value(), row.expected.has_value()) << row.query << " in " << row.templateText;
        if (url) {
            EXPECT_EQ(url->text(), *row.expected);
        }
    }
}

// ---------------------------------------------------------------- actions and matching

const std::vector<VC::AppEntry> kApps = {
    {"Safari", "/Applications/Safari.app"},
    {"Notes", "/Applications/Notes.app"},
    {"Visual Studio Code", "/Applications/Visual Studio Code.app"},
    {"Chrome", "/Applications/Chrome.app"},
    {"Chrome Canary", "/Applications/Chrome Canary.app"},
};

// Expected result for an app of the shared list; reordering or inserting entries there changes
// what the indices in the table mean.
VC::Action openApp(std::size_t index) { return VC::OpenApp{kApps[index].name, kApps[index].path}; }

TEST(VoiceCommand, Actions) {
    using Probabilities = VC::Probabilities;
    struct Row {
        const char* text;
        // Empty means there is no model answer, so only the rules can find an intent.
        std::optional<Probabilities> probabilities;
        VC::Action expected;
    };
    // "chro" begins both Chrome and Chrome Canary and the shorter name wins, but "chr" is too
    // short to settle such a tie and goes to the launcher. Where no rule matches, a model answer
    // of 0.9 for app searches the whole sentence for an app name and finds Notes; at 0.4, or with
    // no app mentioned, the text goes to the launcher. "search" alone stays below the word
    // minimum, so its 0.8 for a note has no effect.
    const Row rows[] = {
        {"open safari", std::nullopt, openApp(0)},
        {"open vis", std::nullopt, openApp(2)},
        {"open chro", std::nullopt, openApp(3)},
        {"open chr", std::nullopt, VC::Launcher{"chr"}},
        {"open code", std::nullopt, openApp(2)},
        {"open xyz", std::nullopt, VC::Launcher{"xyz"}},
        {"open the app", std::nullopt, VC::Launcher{"app"}},
        {"open ... now", std::nullopt, VC::Launcher{"open ... now"}},  // empty payload: the whole text
        {"I would love to see my notes now", Probabilities{{Intent::app, 0.9}}, openApp(1)},
        {"I would love to see my notes now", std::nullopt, VC::Launcher{"I would love to see my notes now"}},
        {"I would love to see my notes now", Probabilities{{Intent::app, 0.4}},
         VC::Launcher{"I would love to see my notes now"}},
        {"I would love to see pictures", Probabilities{{Intent::app, 0.9}},
         VC::Launcher{"I would love to see pictures"}},
        {"search", Probabilities{{Intent::note, 0.8}}, VC::Launcher{"search"}},
        {"please google cats.", std::nullopt, VC::Search{"cats"}},
        {"remember that the gate code is 4711", std::nullopt, VC::Note{"the gate code is 4711"}},
        {"buy oat milk tomorrow morning", Probabilities{{Intent::note, 0.8}, {Intent::search, 0.1}},
         VC::Note{"buy oat milk tomorrow morning"}},
        // The rule cleans its text again, which strips the ".." uncovered by the first clean.
        {"note that .. !", std::nullopt, VC::Note{"that"}},
        {"!!!", std::nullopt, VC::Launcher{""}},
        {"   ", Probabilities{{Intent::app, 1.0}}, VC::Launcher{""}},
    };
    for (const Row& row : rows) EXPECT_EQ(VC::action(row.text, row.probabilities, kApps), row.expected) << row.text;
}

TEST(VoiceCommand, AppByName) {
    EXPECT_EQ(VC::appByName("safari", kApps), kApps[0]);
    // A trailing ".app" is dropped in any case before comparing.
    EXPECT_EQ(VC::appByName("Safari.APP", kApps), kApps[0]);
    EXPECT_EQ(VC::appByName("safari.app", kApps), kApps[0]);
    EXPECT_EQ(VC::appByName("Visual-Studio code!", kApps), kApps[2]);  // punctuation and spaces go
    // One character is too little, although Safari is the only name starting with it.
    EXPECT_EQ(VC::appByName("S", kApps), std::nullopt);
    EXPECT_EQ(VC::appByName(".app!", kApps), std::nullopt);
    EXPECT_EQ(VC::appByName("chrome", kApps), kApps[3]);   // exact beats the longer prefix match
    EXPECT_EQ(VC::appByName("canary", kApps), kApps[4]);   // word
    EXPECT_EQ(VC::appByName("ch", kApps), std::nullopt);   // two prefixes, key too short
    EXPECT_EQ(VC::appByName("no", kApps), kApps[1]);       // the only prefix match, even at two characters

    // Identical names are settled by list order on an exact match, but a tie between prefix
    // matches gives nothing, as neither name is shorter.
    const std::vector<VC::AppEntry> twins = {{"Chrome", "p1"}, {"Chrome", "p2"}};
    EXPECT_EQ(VC::appByName("chrome", twins), twins[0]);
    EXPECT_EQ(VC::appByName("chro", twins), std::nullopt);  // two shortest of equal length

    const std::vector<VC::AppEntry> studios = {{"Visual Studio Code", "p1"}, {"Android Studio", "p2"}};
    // "studio" is a word in both names and a prefix of neither, so the ambiguity gives no match
    // rather than the first entry.
    EXPECT_EQ(VC::appByName("studio", studios), std::nullopt);
    EXPECT_EQ(VC::appByName("android", studios), studios[1]);

    // Names compare by canonical equivalence and lower-case beyond ASCII.
    const std::vector<VC::AppEntry> accented = {{"Caf\u00E9 Stats", "p1"}, {"\u00C9diteur", "p2"}};
    // The key spells é as e plus a combining accent, while the list holds the single code point;
    // the two must compare equal.
    EXPECT_EQ(VC::appByName("cafe\u0301 stats", accented), accented[0]);
    EXPECT_EQ(VC::appByName("\u00E9DITEUR", accented), accented[1]);
    EXPECT_EQ(VC::appByName("e", accented), std::nullopt);
    EXPECT_EQ(VC::appByName("ed", accented), std::nullopt);  // "é" is not "e"
}

TEST(VoiceCommand, AppByMention) {
    // Chrome is mentioned as well, but the longest name found wins.
    EXPECT_EQ(VC::appByMention("open chrome canary please", kApps), kApps[4]);
    EXPECT_EQ(VC::appByMention("Open Notes.", kApps), kApps[1]);
    EXPECT_EQ(VC::appByMention("I need visual-studio-code right now", kApps), kApps[2]);
    EXPECT_EQ(VC::appByMention("chromebook", kApps), std::nullopt);  // whole words only
    EXPECT_EQ(VC::appByMention("", kApps), std::nullopt);

    const std::vector<VC::AppEntry> go = {{"Go", "p1"}, {"!!", "p2"}};
    // A two-letter name is too short to be found in running text, where it would often be an
    // ordinary word. On the next line, a name of punctuation alone has nothing left to compare.
    EXPECT_EQ(VC::appByMention("go", go), std::nullopt);
    EXPECT_EQ(VC::appByMention("go !!", go), std::nullopt);

    // Equal lengths: the first listed stays.
    const std::vector<VC::AppEntry> pair = {{"Mail", "p1"}, {"Maps", "p2"}};
    EXPECT_EQ(VC::appByMention("mail or maps", pair), pair[0]);
}

}  // namespace
