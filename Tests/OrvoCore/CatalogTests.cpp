/*
 * Checks that catalog JSON becomes entries or is refused with a fixed sentence, and that accepted
 * entries can be stamped onto app records, matched to addresses and searched. The first helpers
 * vary one valid base entry, and problemOf turns the exception of a refused one into text; later
 * helpers join entry texts into an index for Catalog. In an index, a bad entry costs only itself
 * and leaves a line in problems, whereas a malformed index leaves no entries. The last tests cover
 * the JavaScript wrapped around an entry's script and the number read from brackets in a page
 * title.
 */
#include "OrvoCore/Catalog.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

using OrvoCore::AppCommand;
using OrvoCore::AppDefinition;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::Catalog;
using OrvoCore::CatalogEntry;
using OrvoCore::TrafficLights;
using OrvoCore::WindowConfig;
using Json = nlohmann::json;
using Platform::Url;

namespace {

// Valid as it stands, so a refusal in a test comes from the keys that test changed. It has no
// scope, which makes the whole site its scope; that is why commands under /inbox/ are accepted
// without setting one.
const char* baseEntry = R"({"id": "mail", "name": "Mail", "url": "https://mail.example.com/inbox",
                            "category": "Communication"})";

// The base entry with some keys set (values as JSON text) and some removed.
Json entryWith(std::vector<std::pair<std::string, std::string>> set, std::vector<std::string> removed = {}) {
    // Parsed afresh on each call, so changes made for one case do not reach the next. Keys are set
    // before others are removed, so a key named in both lists ends up missing.
    Json o = Json::parse(baseEntry);
    // The value must be valid JSON by itself: a text needs its own quotes, as in "\"BAD\"", while
    // 7 or null stands bare. Malformed text throws a parse error here, before an entry is built.
    for (auto& [key, value] : set) o[key] = Json::parse(value);
    for (auto& key : removed) o.erase(key);
    return o;
}

// Returns the sentence a refused entry throws, or "" when the constructor accepts the object. The
// checks run in the constructor, so building the entry is the whole test, and an entry that exists
// has passed them.
std::string problemOf(const Json& object) {
    try {
        CatalogEntry entry(object);
        return "";
    } catch (const CatalogEntry::Problem& p) {
        // The same sentence must be available both through what() and as the description, and each
        // caller checks this along the way.
        EXPECT_STREQ(p.what(), p.description.c_str());
        return p.description;
    }
}

// Builds a list of commands with the ids c0, c1 and so on. The ids differ because a repeated id is
// refused before the length of the list could be tested; the addresses may repeat. The default
// address lies within the base entry's scope.
std::string commandsJSON(int count, const std::string& url = "/inbox/x") {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each item but the first, so the list has no trailing comma and a
        // count of 0 gives [].
        s += std::string(i ? "," : "") + R"({"id": "c)" + std::to_string(i) + R"(", "title": "T", "url": ")" + url + "\"}";
    }
    return s + "]";
}

// The origins are https, have no path and differ from the base entry's own, so that a refusal can
// only come from their number.
std::string originsJSON(int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) s += std::string(i ? "," : "") + "\"https://o" + std::to_string(i) + ".example.org\"";
    return s + "]";
}

// ------------------------------------------------------------------------- entry checks

TEST(CatalogEntryChecks, Sentences) {
    // The sentences shared by several rows are kept here. They are compared word for word, so a
    // change of wording in the checks has to be repeated in this test.
    const std::string category =
        "category must be one of: Communication, Productivity, Developer, Design, AI, Media, Social, Other";
    // One sentence answers a missing or non-numeric size, a size out of bounds, an extra key and a
    // window that is no object. The bounds are inclusive: 320 by 240 and 2400 by 1600 pass, 319.5
    // wide or 1601 high does not. A boolean is not taken as a number.
    const std::string window = "window takes width and height in points, titleBar and trafficLights";
    // Hiding the title bar is refused without a script, even when trafficLights is correct. The
    // rows that test trafficLights itself therefore set a script first, or this sentence would
    // come instead.
    const std::string hiddenBar = "a hidden title bar needs a script that marks the parts of the page that move the window";
    const std::string also = "also lists other https origins, without a path";
    // The limits count different things. A name is trimmed of spaces and tabs and then counted in
    // visible characters: 40 thumbs with a skin tone are 80 code points and 320 bytes, yet pass. A
    // script is counted in UTF-8 bytes: 65535 letters and one é make 65536 characters but 65537
    // bytes, and are refused.
    struct Case {
        // Printed when a row fails, since the loop gives no other hint about which row it was.
        const char* what;
        // The rows also fix how wrong types are treated. A null under scope, keywords, badge or
        // script counts as present and is refused, not read as absent. A plain text under commands
        // or also is accepted, while a plain text under keywords is refused.
        Json object;
        // When several things are wrong, the order of the checks decides the sentence. Unknown
        // keys come before the id, and the smallest is named: with zebra, colour and a bad id, the
        // answer is colour. A bad url is reported before bad keywords, also or badge. A
        // background_color is not examined when theme_color is valid, so "white" passes beside
        // "#1A73E8".
        std::string problem;  // empty: accepted
    } cases[] = {
        {"base", entryWith({}), ""},
        {"unknown keys, smallest first", entryWith({{"zebra", "1"}, {"colour", "1"}, {"id", "\"BAD\""}}),
         "unknown key \"colour\""},
        {"not an object", Json::array(), "id must be lowercase letters, digits and hyphens"},
        {"id of 40", entryWith({{"id", "\"" + std::string(40, 'a') + "\""}}), ""},
        {"id of 41", entryWith({{"id", "\"" + std::string(41, 'a') + "\""}}), "id must be lowercase letters, digits and hyphens"},
        {"id with hyphen first", entryWith({{"id", "\"-mail\""}}), "id must be lowercase letters, digits and hyphens"},
        {"id with upper case", entryWith({{"id", "\"Mail\""}}), "id must be lowercase letters, digits and hyphens"},
        {"id with underscore", entryWith({{"id", "\"my_mail\""}}), "id must be lowercase letters, digits and hyphens"},
        {"id with a final line break", entryWith({{"id", "\"mail\\n\""}}), "id must be lowercase letters, digits and hyphens"},
        {"id missing", entryWith({}, {"id"}), "id must be lowercase letters, digits and hyphens"},
        {"id a number", entryWith({{"id", "7"}}), "id must be lowercase letters, digits and hyphens"},
        {"name of spaces", entryWith({{"name", "\" \\t \""}}), "name is missing or too long"},
        {"name of 40 with spaces", entryWith({{"name", "\"  " + std::string(40, 'n') + " \\t\""}}), ""},
        {"name of 41", entryWith({{"name", "\"" + std::string(41, 'n') + "\""}}), "name is missing or too long"},
        {"name of 40 emoji", entryWith({{"name", "\"" + [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; return s; }() + "\""}}), ""},
        {"name missing", entryWith({}, {"name"}), "name is missing or too long"},
        {"name with line break only", entryWith({{"name", "\"\\n\""}}), ""},
        {"url http", entryWith({{"url", "\"http://mail.example.com/\""}}), "url must be an https address"},
        {"url relative", entryWith({{"url", "\"/inbox\""}}), "url must be an https address"},
        {"url host without dot", entryWith({{"url", "\"https://localhost/\""}}), "url must be an https address"},
        {"url dotted IP", entryWith({{"url", "\"https://10.0.0.1/\""}}), ""},
        {"url upper-case scheme", entryWith({{"url", "\"HTTPS://mail.example.com/\""}}), "url must be an https address"},
        {"url javascript", entryWith({{"url", "\"javascript:alert(1)\""}}), "url must be an https address"},
        {"scope path", entryWith({{"scope", "\"/inbox/\""}, {"url", "\"https://mail.example.com/inbox/today\""}}), ""},
        {"scope other host", entryWith({{"scope", "\"https://other.example.com/\""}}), "scope must contain url"},
        {"scope not text", entryWith({{"scope", "5"}}), "scope must contain url"},
        {"scope null", entryWith({{"scope", "null"}}), "scope must contain url"},
        {"scope beside url", entryWith({{"scope", "\"/app/\""}}), "scope must contain url"},
        {"category missing", entryWith({}, {"category"}), category},
        {"category lower case", entryWith({{"category", "\"ai\""}}), category},
        {"category AI", entryWith({{"category", "\"AI\""}}), ""},
        {"keywords 12", entryWith({{"keywords", R"(["a","b","c","d","e","f","g","h","i","j","k","l"])"}}), ""},
        {"keywords 13", entryWith({{"keywords", R"(["a","b","c","d","e","f","g","h","i","j","k","l","m"])"}}),
         "keywords must be a short list of words"},
        {"keywords with number", entryWith({{"keywords", R"(["a", 1])"}}), "keywords must be a short list of words"},
        {"keywords null", entryWith({{"keywords", "null"}}), "keywords must be a short list of words"},
        {"keywords text", entryWith({{"keywords", "\"mail\""}}), "keywords must be a short list of words"},
        {"icon http", entryWith({{"icon", "\"http://mail.example.com/i.png\""}}), "icon must be an https address"},
        {"icon relative", entryWith({{"icon", "\"/i.png\""}}), "icon must be an https address"},
        {"theme colour", entryWith({{"theme_color", "\"#1A73E8\""}, {"background_color", "\"white\""}}), ""},
        {"theme colour bad", entryWith({{"theme_color", "\"blue\""}, {"background_color", "1"}}),
         "theme_color must be a colour like #1a73e8"},
        {"background colour bad", entryWith({{"background_color", "\"#12345\""}}),
         "background_color must be a colour like #1a73e8"},
        {"window smallest", entryWith({{"window", R"({"width": 320, "height": 240})"}}), ""},
        {"window largest", entryWith({{"window", R"({"width": 2400, "height": 1600})"}}), ""},
        {"window width 319.5", entryWith({{"window", R"({"width": 319.5, "height": 600})"}}), window},
        {"window height 1601", entryWith({{"window", R"({"width": 800, "height": 1601})"}}), window},
        {"window without height", entryWith({{"window", R"({"width": 800})"}}), window},
        {"window boolean width", entryWith({{"window", R"({"width": true, "height": 600})"}}), window},
        {"window text size", entryWith({{"window", R"({"width": "800", "height": 600})"}}), window},
        {"window extra key", entryWith({{"window", R"({"width": 800, "height": 600, "x": 1})"}}), window},
        {"window not object", entryWith({{"window", "[800, 600]"}}), window},
        {"titleBar other", entryWith({{"window", R"({"width": 800, "height": 600, "titleBar": "none"})"}}),
         "titleBar is \"default\" or \"hidden\""},
        {"titleBar hidden without script",
         entryWith({{"window", R"({"width": 800, "height": 600, "titleBar": "hidden", "trafficLights": {"x": 1, "y": 2}})"}}),
         hiddenBar},
        {"trafficLights without hidden",
         entryWith({{"window", R"({"width": 800, "height": 600, "trafficLights": {"x": 1, "y": 2}})"}}),
         "trafficLights goes with titleBar \"hidden\""},
        {"trafficLights extra key",
         entryWith({{"script", "\"x\""},
                    {"window", R"({"width": 800, "height": 600, "titleBar": "hidden", "trafficLights": {"x": 1, "y": 2, "z": 3}})"}}),
         "trafficLights takes x and y"},
        {"trafficLights boolean",
         entryWith({{"script", "\"x\""},
                    {"window", R"({"width": 800, "height": 600, "titleBar": "hidden", "trafficLights": {"x": true, "y": 2}})"}}),
         "trafficLights takes x and y"},
        {"commands duplicate id",
         entryWith({{"commands", R"([{"id": "a", "title": "A", "url": "/inbox/a"}, {"id": "a", "title": "B", "url": "/inbox/b"}])"}}),
         "a command needs a unique id and a title"},
        {"command title of 51", entryWith({{"commands", R"([{"id": "a", "title": ")" + std::string(51, 't') + R"(", "url": "/inbox/a"}])"}}),
         "a command needs a unique id and a title"},
        {"command empty title", entryWith({{"commands", R"([{"id": "a", "title": "", "url": "/inbox/a"}])"}}),
         "a command needs a unique id and a title"},
        {"command extra key", entryWith({{"commands", R"([{"id": "a", "title": "A", "url": "/inbox/a", "icon": "x"}])"}}),
         "a command needs a unique id and a title"},
        {"command outside scope",
         entryWith({{"scope", "\"/inbox/\""}, {"commands", R"([{"id": "out", "title": "A", "url": "/settings"}])"}}),
         "command \"out\" needs a url inside the scope"},
        {"command without url", entryWith({{"commands", R"([{"id": "bare", "title": "A"}])"}}),
         "command \"bare\" needs a url inside the scope"},
        {"commands a text", entryWith({{"commands", "\"none\""}}), ""},
        {"commands holding a number", entryWith({{"commands", "[1]"}}), "commands must be a list of at most 12 commands"},
        {"commands 12", entryWith({{"commands", commandsJSON(12)}}), ""},
        {"commands 13", entryWith({{"commands", commandsJSON(13)}}), "commands must be a list of at most 12 commands"},
        {"also root", entryWith({{"also", R"(["https://accounts.example.org", "https://cdn.example.net/"])"}}), ""},
        {"also with path", entryWith({{"also", R"(["https://accounts.example.org/login"])"}}), also},
        {"also with query", entryWith({{"also", R"(["https://accounts.example.org/?a=1"])"}}), also},
        {"also own origin", entryWith({{"also", R"(["https://MAIL.example.com:443/"])"}}), also},
        {"also http", entryWith({{"also", R"(["http://accounts.example.org/"])"}}), also},
        {"also number", entryWith({{"also", "[1]"}}), also},
        {"also 8", entryWith({{"also", originsJSON(8)}}), ""},
        {"also 9", entryWith({{"also", originsJSON(9)}}), "also must be a list of at most 8 origins"},
        {"also a text", entryWith({{"also", "\"https://accounts.example.org\""}}), ""},
        {"badge title", entryWith({{"badge", "\"title\""}}), ""},
        {"badge other", entryWith({{"badge", "\"count\""}}), "badge can only be \"title\""},
        {"badge number", entryWith({{"badge", "1"}}), "badge can only be \"title\""},
        {"badge null", entryWith({{"badge", "null"}}), "badge can only be \"title\""},
        {"script empty", entryWith({{"script", "\"\""}}), "script must be the script's code, at most 64 KB"},
        {"script 65536 bytes", entryWith({{"script", "\"" + std::string(65536, 's') + "\""}}), ""},
        {"script 65537 bytes", entryWith({{"script", "\"" + std::string(65535, 's') + "\\u00e9\""}}),
         "script must be the script's code, at most 64 KB"},
        {"script null", entryWith({{"script", "null"}}), "script must be the script's code, at most 64 KB"},
        // The first failing step wins.
        {"several faults", entryWith({{"badge", "1"}, {"also", "[1]"}, {"keywords", "1"}, {"url", "\"http://x\""}}),
         "url must be an https address"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows each row that differs.
    for (const auto& c : cases) EXPECT_EQ(problemOf(c.object), c.problem) << c.what;
}

TEST(CatalogEntryChecks, AcceptedEntryAndItsDefinition) {
    // The values are chosen so that reading them changes some: the name has outer spaces, the
    // scope and one command address are relative, the origin lacks its slash, and the
    // trafficLights position is out of range. One command has a number among its keywords.
    CatalogEntry e(entryWith({
        {"name", "\"  Example Mail \""},
        {"url", "\"https://mail.example.com/inbox/today?tab=1\""},
        {"scope", "\"/inbox/\""},
        {"keywords", R"(["email", "inbox"])"},
        {"icon", "\"https://cdn.example.net/mail.png\""},
        {"theme_color", "\"#1A73E8\""},
        {"window", R"({"width": 1000, "height": 700.5, "titleBar": "hidden", "trafficLights": {"x": 70.4, "y": -3}})"},
        {"script", "\"document.body.dataset.x = 1\""},
        {"commands", R"([{"id": "compose", "title": "Compose", "url": "compose", "keywords": ["new", 2]},
                         {"id": "search", "title": "Search", "url": "https://mail.example.com/inbox/search", "keywords": ["find"]}])"},
        {"also", R"(["https://accounts.example.org"])"},
        {"badge", "\"title\""},
    }));
    EXPECT_EQ(e.id, "mail");
    EXPECT_EQ(e.name, "Example Mail");
    EXPECT_EQ(e.category, "Communication");
    EXPECT_EQ(e.keywords, (std::vector<std::string>{"email", "inbox"}));
    // The start keeps its query, while the scope given as a path is completed with the scheme and
    // host of url.
    EXPECT_EQ(e.start.text(), "https://mail.example.com/inbox/today?tab=1");
    EXPECT_EQ(e.scope.text(), "https://mail.example.com/inbox/");
    // Stops the test here if the list has another size, because the next line reads its first
    // element.
    ASSERT_EQ(e.also.size(), 1u);
    EXPECT_EQ(e.also[0].text(), "https://accounts.example.org/");
    EXPECT_TRUE(e.badgeFromTitle);
    EXPECT_EQ(e.script, "document.body.dataset.x = 1");

    // Built by hand instead of read from the entry, so that one comparison covers the whole
    // definition. Only start and scope are taken over, their texts having been checked above.
    AppDefinition expected;
    expected.name = "Example Mail";
    expected.startURL = e.start;
    expected.scope = e.scope;
    expected.themeColor = "#1A73E8";
    // The entry gives no icon size, yet the definition lists the icon with 512.
    expected.icons = {{*Url::parse("https://cdn.example.net/mail.png"), 512, false}};
    // The relative "compose" resolves to /inbox/compose. Its keywords ["new", 2] are dropped as a
    // whole because of the number, and the command stays; the same mixture in the entry's own
    // keywords would refuse the entry.
    expected.commands = {AppCommand("compose", "Compose", "https://mail.example.com/inbox/compose"),
                         AppCommand("search", "Search", "https://mail.example.com/inbox/search", {"find"})};
    // The position 70.4, -3 becomes 60, 0: it is brought into range instead of being refused. The
    // window size, by contrast, is refused when out of bounds, and 700.5 shows that fractions are
    // kept.
    expected.window = WindowConfig(1000, 700.5, "hidden", TrafficLights(60, 0));
    EXPECT_EQ(e.definition, expected);
    EXPECT_FALSE(e.definition.declared);
    // The script and the title badge do not appear as capabilities of the definition. They reach
    // an app's record through stamp, which the next test covers.
    EXPECT_TRUE(e.definition.capabilities.empty());

    CatalogEntry plain(entryWith({}));
    // Without a scope, the scope is the root of the site and not the folder or page of url, here
    // /inbox.
    EXPECT_EQ(plain.scope.text(), "https://mail.example.com/");
    EXPECT_FALSE(plain.definition.window);
    EXPECT_TRUE(plain.definition.icons.empty());
    EXPECT_FALSE(plain.badgeFromTitle);
    // Two entries built from the same JSON are equal, so equality compares content and not
    // identity.
    EXPECT_EQ(plain, CatalogEntry(entryWith({})));
    EXPECT_FALSE(plain == e);
}

// Stamping runs twice on the same record: first with an entry that has no script, badge or also,
// then with one that has the three. The first run must remove what an earlier catalog left behind,
// the second must write the new values and extend the capabilities.
TEST(CatalogEntryStamp, WritesWhatTheCatalogOwns) {
    Url page = *Url::parse("https://mail.example.com/inbox");
    AppRecord record = AppDefinition().record(page, AppKind::remote);
    // Old values are put in first, because on a fresh record nobody could tell clearing from doing
    // nothing.
    record.also = std::vector<std::string>{"https://old.example.org/"};
    record.badgeFromTitle = false;
    record.script = "old";
    record.requested = {Capability::notifications, Capability::badge};
    // Deliberately not in the order in which stamping returns them, and without badge, which is
    // requested but not granted.
    record.grants = {Capability::commands, Capability::notifications};
    // A full copy taken before stamping, to prove that the fields outside the catalog's reach are
    // left alone.
    AppRecord before = record;

    CatalogEntry(entryWith({})).stamp(record);
    EXPECT_EQ(record.catalog, "mail");
    EXPECT_FALSE(record.also);
    EXPECT_FALSE(record.badgeFromTitle);
    EXPECT_FALSE(record.script);
    // An entry without script or badge adds no capability, and the lists are not even reordered:
    // commands still comes before notifications.
    EXPECT_EQ(record.requested, before.requested);
    EXPECT_EQ(record.grants, before.grants);
    EXPECT_EQ(record.name, before.name);

    CatalogEntry(entryWith({{"script", "\"run()\""}, {"badge", "\"title\""}, {"also", R"(["https://b.example.org/"])"}}))
        .stamp(record);
    EXPECT_EQ(record.also, std::vector<std::string>{"https://b.example.org/"});
    EXPECT_EQ(record.badgeFromTitle, true);
    EXPECT_EQ(record.script, "run()");
    // The new capabilities are granted as well as requested, and what was granted before survives.
    // The order is now fixed instead of following insertion, so notifications moves ahead of
    // commands. Badge is still missing, since stamping does not grant what was merely requested.
    EXPECT_EQ(record.grants,
              (std::vector<Capability>{Capability::notifications, Capability::commands, Capability::tray, Capability::script}));
    EXPECT_EQ(record.requested,
              (std::vector<Capability>{Capability::notifications, Capability::badge, Capability::tray, Capability::script}));
}

// ------------------------------------------------------------------------------ catalog

std::string entryText(const std::string& id, const std::string& name, const std::string& url,
                      const std::string& extra = "") {
    // The arguments are pasted in without escaping, so they must not contain quotes or
    // backslashes. The extra text goes before the closing brace and has to begin with its own
    // comma, as in , "scope": "/docs/".
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "url": ")" + url + R"(", "category": "Productivity")" +
           extra + "}";
}

// Wraps the entry texts in a version 1 index in the order given. The order matters to the tests,
// because it settles repeats, ties in a search and which entry answers for a shared site.
std::string index(const std::vector<std::string>& entries) {
    std::string s = R"({"version": 1, "apps": [)";
    for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
    return s + "]}";
}

// Reduces entries to their ids, so that a comparison shows both the selection and the order.
std::vector<std::string> idsOf(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

// A fault in the index itself gives a catalog without entries and with exactly one problem; the
// constructor does not throw, even for text that is not JSON. A single element of apps that is no
// object is such a fault, so [{}, null] loses the whole index, whereas an object with bad content
// only loses its own entry.
TEST(CatalogIndex, IndexLevelProblems) {
    EXPECT_EQ(Catalog(R"({"version": 1, "apps": []})"), Catalog());
    // The version is compared as a number, so 1.0 counts as 1, but the text "1" and true in the
    // list below do not. Unknown keys beside version and apps are ignored, unlike those within an
    // entry.
    EXPECT_EQ(Catalog(R"({"version": 1.0, "apps": [], "other": 1})"), Catalog());
    const std::vector<std::string> bad = {"not a version 1 catalog"};
    for (const char* text : {R"({"version": 2, "apps": []})", R"({"version": "1", "apps": []})",
                             R"({"version": true, "apps": []})", R"({"apps": []})", R"({"version": 1})",
                             R"({"version": 1, "apps": {}})", R"({"version": 1, "apps": [1]})",
                             R"({"version": 1, "apps": [{}, null]})", R"([{"version": 1, "apps": []}])", "",
                             "not json", "{\"version\": 1, \"apps\": [", "1"}) {
        Catalog c(text);
        EXPECT_TRUE(c.entries.empty()) << text;
        EXPECT_EQ(c.problems, bad) << text;
    }
}

// Each refused entry leaves one line, in the order of the index. The line begins with the id as
// written, even if the id is the fault ("BAD"), or with ? when the id is missing or not a text.
TEST(CatalogIndex, EntryProblemsAndRepeats) {
    Catalog c(index({
        entryText("mail", "Mail", "https://mail.example.com/"),
        R"({"name": "No id", "url": "http://x.example.com/"})",
        entryText("broken", "Broken", "http://broken.example.com/"),
        entryText("mail", "Mail again", "https://mail2.example.com/"),
        R"({"id": 5})",
        entryText("BAD", "Upper", "https://upper.example.com/"),
        entryText("notes", "Notes", "https://notes.example.com/"),
    }));
    EXPECT_EQ(idsOf(c.entries), (std::vector<std::string>{"mail", "notes"}));
    // The first of two entries with the same id is kept, and the later one is reported as listed
    // twice.
    EXPECT_EQ(c.entries[0].name, "Mail");
    EXPECT_EQ(c.problems, (std::vector<std::string>{
                              "?: id must be lowercase letters, digits and hyphens",
                              "broken: url must be an https address",
                              "mail: listed twice",
                              "?: id must be lowercase letters, digits and hyphens",
                              "BAD: id must be lowercase letters, digits and hyphens",
                          }));
    // Lookup is by exact id: "Notes" is the name of this entry but not its id, and a refused entry
    // cannot be found at all.
    EXPECT_EQ(c.entry("notes")->name, "Notes");
    EXPECT_FALSE(c.entry("Notes"));
    EXPECT_FALSE(c.entry("broken"));
}

// An address inside an entry's scope goes to that entry. Failing that, only the bare root of a
// site finds an entry, the first one listed for that origin: office.example.com/ gives docs
// although sheets lives there too, while /slides/1 gives nothing.
TEST(CatalogMatch, ScopesThenSiteRoots) {
    Catalog c(index({
        entryText("docs", "Docs", "https://office.example.com/docs/home", R"(, "scope": "/docs/")"),
        entryText("sheets", "Sheets", "https://office.example.com/sheets/", R"(, "scope": "/sheets/")"),
        entryText("chat", "Chat", "https://chat.example.com:8443/app"),
    }));
    ASSERT_EQ(c.entries.size(), 3u);
    struct Case {
        const char* address;
        // No value means that no entry may match. The scope /sheets/ also covers /sheets without
        // the slash. The host is compared without regard to case, and port 443 equals no port for
        // https; http or another port is a different origin. A query does not stop an address from
        // being the root.
        std::optional<std::string> id;
    } cases[] = {
        {"https://office.example.com/docs/123", "docs"},
        {"https://OFFICE.example.com/sheets", "sheets"},
        {"https://office.example.com/slides/1", std::nullopt},
        {"https://office.example.com/", "docs"},
        {"https://office.example.com", "docs"},
        {"https://office.example.com:443/", "docs"},
        {"https://office.example.com/?q=1", "docs"},
        {"http://office.example.com/", std::nullopt},
        {"https://office.example.com:444/", std::nullopt},
        {"https://chat.example.com:8443/", "chat"},
        {"https://chat.example.com/", std::nullopt},
        {"https://other.example.com/", std::nullopt},
    };
    for (const auto& cs : cases) {
        std::optional<CatalogEntry> m = c.match(*Url::parse(cs.address));
        // Reduces the match to an optional id, so that a missing match and a wrong one are
        // compared in the same way and print readably.
        EXPECT_EQ(m ? std::optional<std::string>(m->id) : std::nullopt, cs.id) << cs.address;
    }
    EXPECT_FALSE(Catalog().match(*Url::parse("https://office.example.com/")));
}

// The entries are listed out of alphabetical order, and two have names differing only in case, so
// that sorting by name, ranking by score and keeping catalog order give visibly different results.
TEST(CatalogSearch, ScoresAndOrder) {
    Catalog c(index({
        entryText("zeta", "Zeta", "https://zeta.example.com/"),
        entryText("post", "Post", "https://post.example.com/", R"(, "keywords": ["mail"])"),
        entryText("alpha", "alpha", "https://alpha.example.com/"),
        entryText("mail", "Mail", "https://mail.example.com/"),
        entryText("alpha2", "Alpha", "https://alpha2.example.com/"),
        entryText("eclair", "\u00c9clair", "https://eclair.example.com/"),
        entryText("inbox", "Inbox", "https://inbox.example.org/"),
    }));
    ASSERT_EQ(c.entries.size(), 7u);
    // A blank query lists by name, case-insensitively, stable, in any process locale.
    EXPECT_EQ(idsOf(c.search(" \t ", 10)),
              (std::vector<std::string>{"alpha", "alpha2", "eclair", "inbox", "mail", "post", "zeta"}));
    // The limit is applied after sorting, so the two first names remain and not the two first
    // entries of the catalog, zeta and post.
    EXPECT_EQ(idsOf(c.search("", 2)), (std::vector<std::string>{"alpha", "alpha2"}));
    // A limit of 0 gives an empty result, for a blank query as well as for one that matches.
    EXPECT_TRUE(c.search("", 0).empty());
    EXPECT_TRUE(c.search("mail", 0).empty());

    // An exact name (1.0) ranks above an exact keyword (0.9 x 1.0).
    EXPECT_EQ(idsOf(c.search("  mail ", 10)).front(), "mail");
    // Post is found by its keyword alone, as neither its name nor its host contains the word.
    EXPECT_EQ(idsOf(c.search("mail", 2)), (std::vector<std::string>{"mail", "post"}));
    // Equal scores keep catalog order; the host and category are searched too.
    EXPECT_EQ(idsOf(c.search("alpha", 10)), (std::vector<std::string>{"alpha", "alpha2"}));
    // Only inbox has a host ending in .org, so the host must have matched here. In the next check,
    // the shared category brings back the full catalog.
    EXPECT_EQ(idsOf(c.search("example.org", 10)), (std::vector<std::string>{"inbox"}));
    EXPECT_EQ(c.search("productivity", 10).size(), 7u);
    EXPECT_TRUE(c.search("qqqq", 10).empty());
}

// Fixes only the scheme and the path, so the host can change without touching this test.
TEST(CatalogIndex, RemoteURL) {
    Url u = Catalog::remoteURL();
    EXPECT_EQ(u.scheme(), "https");
    EXPECT_EQ(u.path(), "/catalog.json");
}

// -------------------------------------------------------------------- script and badge

TEST(CatalogScript, Layout) {
    // The wrapper starts with two guards: it returns if the marker on window is already set, or if
    // the address does not start with the scope. The scope is written as a JSON array and read
    // back with [0].
    const std::string opening = "(() => {\n  if (window.__orvoScript || !location.href.startsWith(";
    // The marker is set before the entry's code runs, so code that throws is not run a second time
    // in the same window. A property defined this way is read-only, and the page cannot reset it
    // by assignment.
    const std::string middle = "[0])) return;\n  Object.defineProperty(window, \"__orvoScript\", { value: true });\n  try {\n";
    // Begins with a line break so that a // comment at the end of the entry's code cannot swallow
    // the closing brace. An exception from that code is logged to the console and goes no further.
    const std::string closing = "\n  } catch (e) { console.error(\"Orvo catalog script:\", e); }\n})();";
    // The lengths guard the three expected texts themselves against an accidental edit, such as a
    // lost space or line break.
    EXPECT_EQ(opening.size(), 64u);
    EXPECT_EQ(middle.size(), 88u);
    EXPECT_EQ(closing.size(), 66u);

    EXPECT_EQ(OrvoCore::CatalogScript::wrap("", "https://mail.example.com/"),
              opening + "[\"https://mail.example.com/\"]" + middle + closing);
    // Quotes and backslashes in the scope must be escaped, or they would end the JavaScript string
    // early. The entry's code, in contrast, is inserted unchanged.
    EXPECT_EQ(OrvoCore::CatalogScript::wrap("run() // trailing comment", "https://a.example.com/x\"y\\z/"),
              opening + R"(["https://a.example.com/x\"y\\z/"])" + middle + "run() // trailing comment" + closing);
    // A scope that cannot be written as JSON gives an empty prefix list.
    EXPECT_EQ(OrvoCore::CatalogScript::wrap("s", "\xFF"), opening + "[\"\"]" + middle + "s" + closing);
    std::string wrapped = OrvoCore::CatalogScript::wrap("x", "https://a.example.com/");
    // Nothing may follow the final call, not even a line break.
    EXPECT_EQ(wrapped.substr(wrapped.size() - 5), "})();");
}

// The first bracketed number decides, wherever it stands in the title: "(2) Mail (5)" gives 2.
// Round and square brackets may be mixed, and a plus may follow the digits but not precede them.
// At most four digits count, so (9999+) gives 9999 and (12345) gives 0, while leading zeros are
// harmless: (007) is 7.
TEST(TitleBadge, Counts) {
    struct Case {
        const char* title;
        // 0 stands both for a written zero and for a title without a number, so callers cannot
        // tell "(0) Mail" from "3 new".
        std::int64_t count;
    } cases[] = {
        {"Inbox (3)", 3},      {"[12+] Chat", 12},   {"(0) Mail", 0},      {"(2) Mail (5)", 2},
        {"[7)", 7},            {"(9999+)", 9999},    {"(12345)", 0},       {"(+3)", 0},
        {"3 new", 0},          {"", 0},              {"(007) Bond", 7},    {"Chat (1)(2)", 1},
        // Digits of another script match the pattern, and then do not read as a number.
        {"(\xD9\xA3) Mail (5)", 0},
        {"Inbox \xEF\xBC\x88" "3\xEF\xBC\x89", 0},  // full-width brackets are not brackets
        {"\xFF(4)", 4},
    };
    // Some titles are given as raw bytes. The full-width literal is split before its 3 because a
    // hex escape would otherwise take that digit as its own. The row starting with \xFF shows that
    // a byte which is not valid UTF-8 does not hide the count after it.
    for (const auto& c : cases) EXPECT_EQ(OrvoCore::TitleBadge::count(c.title), c.count) << c.title;
}

}  // namespace
