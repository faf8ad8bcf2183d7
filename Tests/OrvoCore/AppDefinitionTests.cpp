/*
 * Checks how an app definition is read from JSON, merged with another one and turned into an app
 * record, along with the helpers that judge typed addresses and build the well-known address. JSON
 * text and a base address go into parse, which keeps values close to how they were written,
 * including duplicates and surrounding spaces. The tidying comes later, in record, which trims the
 * name, drops repeated capabilities and falls back to another scope when the given one does not
 * cover the start address. Many tests walk a table of cases and stream the input into the
 * assertion, so a failure names its row. The tests share only a constant base address and small
 * builders, so they can run in any order.
 */
#include "OrvoCore/AppDefinition.hpp"

#include "Platform/Json.hpp"
#include "Platform/Random.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using OrvoCore::AppCommand;
using OrvoCore::AppDefinition;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::TrafficLights;
using OrvoCore::WindowConfig;
using Platform::Url;

namespace {

using TestSupport::url;

// The file sits in a folder on purpose: "a.png" must resolve to /static/a.png while "/inbox"
// resolves to /inbox, so the expected addresses show whether a relative path was joined to the
// folder or to the root.
const Url manifestBase = url("https://mail.example.com/static/manifest.json");

// Passing false reads the text as an ordinary manifest, where the extra settings come only from a
// nested "orvo" object. WellKnownFileIsReadTwice covers true.
AppDefinition manifest(std::string_view json) { return AppDefinition::parse(json, manifestBase, false); }

// Keeps order and repeats, so comparing the result also checks where each command landed and
// whether duplicates survived.
std::vector<std::string> ids(const std::vector<AppCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(c.id);
    return out;
}

AppDefinition::Icon icon(std::string_view address, std::int64_t size, bool maskable = false) {
    return {url(address), size, maskable};
}

// ------------------------------------------------------------------------------ parse

TEST(AppDefinitionParse, FullManifest) {
    // One manifest that touches nearly every field. The later tests take the fields one at a time
    // with odd input.
    AppDefinition d = manifest(R"({
        "name": "Example Mail", "short_name": "Mail", "id": "/mail",
        "start_url": "/inbox?source=pwa", "scope": "/", "display": "standalone",
        "theme_color": "not a colour", "background_color": "#ffffff",
        "icons": [
            {"src": "icons/192.png", "sizes": "192x192", "type": "image/png"},
            {"src": "https://cdn.example.net/512.png", "sizes": "512x512", "purpose": "maskable"}
        ],
        "shortcuts": [{"name": "Compose", "url": "/compose"}],
        "orvo": {
            "capabilities": ["notifications", "badge", "camera", "tray"],
            "window": {"width": 1000, "height": 700.5, "titleBar": "hidden", "trafficLights": {"x": 12, "y": 14}},
            "commands": [{"id": "search", "title": "Search mail", "url": "/search", "keywords": ["find"]}]
        }
    })");
    EXPECT_EQ(d.name, "Example Mail");
    EXPECT_EQ(d.packageID, "/mail");
    // Has to be an ASSERT, because the next line dereferences the optional and must not run when
    // it is empty.
    ASSERT_TRUE(d.startURL);
    EXPECT_EQ(d.startURL->text(), "https://mail.example.com/inbox?source=pwa");
    EXPECT_EQ(d.scope->text(), "https://mail.example.com/");
    EXPECT_EQ(d.themeColor, "not a colour");  // kept as written
    EXPECT_EQ(d.backgroundColor, "#ffffff");
    // The first src is relative and gains the manifest's folder, while the second is absolute and
    // keeps its own host. "192x192" becomes the single number 192.
    EXPECT_EQ(d.icons, (std::vector<AppDefinition::Icon>{icon("https://mail.example.com/static/icons/192.png", 192),
                                                         icon("https://cdn.example.net/512.png", 512, true)}));
    ASSERT_EQ(d.commands.size(), 2u);
    // A shortcut has no id of its own, so one is made from its position in the list. Shortcuts
    // come before the commands of the "orvo" object, and addresses are stored resolved.
    EXPECT_EQ(d.commands[0], AppCommand("shortcut-0", "Compose", "https://mail.example.com/compose"));
    EXPECT_EQ(d.commands[1], AppCommand("search", "Search mail", "https://mail.example.com/search", {"find"}));
    // "camera" is not a known capability and is dropped without an error, and the others keep the
    // order of the manifest.
    EXPECT_EQ(d.capabilities, (std::vector<Capability>{Capability::notifications, Capability::badge, Capability::tray}));
    EXPECT_EQ(d.window, WindowConfig(1000, 700.5, "hidden", TrafficLights(12, 14)));
    EXPECT_TRUE(d.declared);
}

// A name that is empty or not a string counts as absent and lets short_name step in. A name with
// spaces around it is still a name, so " Mail " wins over "M".
TEST(AppDefinitionParse, TextsAndNames) {
    struct Case {
        const char* json;
        std::optional<std::string> name;
    } cases[] = {
        {R"({"name": "", "short_name": "Mail"})", "Mail"},
        {R"({"name": 3, "short_name": "Mail"})", "Mail"},
        {R"({"name": " Mail ", "short_name": "M"})", " Mail "},  // never trimmed
        {R"({"short_name": ""})", std::nullopt},
        {R"({"name": null})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(manifest(c.json).name, c.name) << c.json;

    // Empty text and wrong types both end as an unset field. For start_url this matters: resolving
    // an empty reference would otherwise give the manifest's own address as the start page.
    AppDefinition d = manifest(R"({"id": "", "theme_color": 5, "start_url": "", "scope": ["/"]})");
    EXPECT_FALSE(d.packageID);
    EXPECT_FALSE(d.themeColor);
    EXPECT_FALSE(d.startURL);
    EXPECT_FALSE(d.scope);
}

// The size is the largest whole number found in front of an "x" of either case, and 0 when there
// is none. For "48abc 12 x", "48abc" is no number, "12" counts without an "x" and the lone "x"
// adds nothing, giving 12. A lone "-8x8" gives -8, so 0 is a fallback and not a lower bound. "any"
// in the purpose overrides "maskable", which otherwise matches in either case.
TEST(AppDefinitionParse, IconSizesAndPurpose) {
    struct Case {
        const char* icon;
        std::int64_t size;
        bool maskable;
    } cases[] = {
        {R"({"src": "a.png", "sizes": "16x16 32x32 any"})", 32, false},
        {R"({"src": "a.png", "sizes": "any"})", 0, false},
        {R"({"src": "a.png", "sizes": "512X512"})", 512, false},
        {R"({"src": "a.png", "sizes": "48x48 192x192 512x512"})", 512, false},
        {R"({"src": "a.png"})", 0, false},
        {R"({"src": "a.png", "sizes": "x48"})", 48, false},
        {R"({"src": "a.png", "sizes": "  +64x64   -8x8 "})", 64, false},
        {R"({"src": "a.png", "sizes": "-8x8"})", -8, false},
        {R"({"src": "a.png", "sizes": "48abc 12 x"})", 12, false},
        {R"({"src": "a.png", "sizes": 192})", 0, false},
        {R"({"src": "a.png", "purpose": "any maskable"})", 0, false},
        {R"({"src": "a.png", "purpose": "MASKABLE"})", 0, true},
        {R"({"src": "a.png", "purpose": "monochrome maskable"})", 0, true},
        {R"({"src": "a.png", "purpose": 7})", 0, false},
    };
    for (const auto& c : cases) {
        AppDefinition d = manifest(std::string(R"({"icons": [)") + c.icon + "]}");
        // Stops the test if the icon was dropped, since the lines below index the first element.
        ASSERT_EQ(d.icons.size(), 1u) << c.icon;
        EXPECT_EQ(d.icons[0].size, c.size) << c.icon;
        EXPECT_EQ(d.icons[0].maskable, c.maskable) << c.icon;
        EXPECT_EQ(d.icons[0].url.text(), "https://mail.example.com/static/a.png");
    }
    // An icon without a string "src" is skipped; an element that is not an object drops them all.
    EXPECT_EQ(manifest(R"({"icons": [{"sizes": "1x1"}, {"src": 4}, {"src": "b.png"}]})").icons.size(), 1u);
    EXPECT_TRUE(manifest(R"({"icons": [{"src": "b.png"}, "c.png"]})").icons.empty());
}

TEST(AppDefinitionParse, ShortcutsCountSkippedElements) {
    // Ids count positions in the JSON list, not accepted shortcuts. "First" has no url and is
    // skipped, yet it uses up number 0, so the next one is "shortcut-1". An empty name is still a
    // string and is accepted, unlike the number 4.
    AppDefinition d = manifest(R"({"shortcuts": [
        {"name": "First"},
        {"name": "", "url": "one"},
        {"name": "Third", "url": "https://elsewhere.example.org/three"},
        {"name": 4, "url": "four"}
    ]})");
    EXPECT_EQ(ids(d.commands), (std::vector<std::string>{"shortcut-1", "shortcut-2"}));
    EXPECT_EQ(d.commands[0].title, "");
    EXPECT_EQ(d.commands[0].url, "https://mail.example.com/static/one");
    EXPECT_TRUE(d.commands[1].keywords.empty());
    // One element that is not an object discards the whole list, including the valid shortcut
    // before it.
    EXPECT_TRUE(manifest(R"({"shortcuts": [{"name": "a", "url": "a"}, 1]})").commands.empty());
}

TEST(AppDefinitionParse, BlockIsOnlyReadFromAnOrvoObject) {
    // Each manifest also has "capabilities" and "window" at the top level, where they must have no
    // effect. A block that adds a key brings its own leading comma, because it is pasted in just
    // before the closing brace.
    for (const char* block : {"", R"(, "orvo": [])", R"(, "orvo": "yes")", R"(, "orvo": null)"}) {
        AppDefinition d = manifest(std::string(R"({"shortcuts": [{"name": "New", "url": "/new"}],)"
                                               R"( "capabilities": ["tray"], "window": {})") +
                                   block + "}");
        EXPECT_FALSE(d.declared) << block;
        EXPECT_TRUE(d.capabilities.empty()) << block;
        EXPECT_FALSE(d.window) << block;
        EXPECT_EQ(ids(d.commands), std::vector<std::string>{"shortcut-0"}) << block;
    }
    // An empty object is enough to count as declared, which later changes the capabilities that
    // record asks for. It does not produce a default window.
    AppDefinition empty = manifest(R"({"orvo": {}})");
    EXPECT_TRUE(empty.declared);
    EXPECT_FALSE(empty.window);
}

// An unknown word is skipped by itself, and the match is case-sensitive, so "Badge" is unknown. An
// element that is not a string empties the whole list. Repeats stay in at this stage and are
// removed by record.
TEST(AppDefinitionParse, Capabilities) {
    struct Case {
        const char* list;
        std::vector<Capability> expected;
    } cases[] = {
        {R"(["badge", 3])", {}},
        {R"(["Badge", "tray", "tray"])", {Capability::tray, Capability::tray}},
        {R"(["script", "shortcut", "commands"])", {Capability::script, Capability::shortcut, Capability::commands}},
        {R"("badge")", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manifest(std::string(R"({"orvo": {"capabilities": )") + c.list + "}}").capabilities, c.expected)
            << c.list;
    }
}

// A missing or unusable field falls back to 1200, 800 or "default" on its own, without spoiling
// the others. Booleans are read as 1 and 0, and width and height have no lower bound, so -3.5 is
// kept. The traffic lights are rounded and held within 0 to 60, so -5 becomes 0 and 70.4 becomes
// 60, and they need both x and y. A window that is not an object gives no window at all.
TEST(AppDefinitionParse, Window) {
    struct Case {
        const char* window;
        std::optional<WindowConfig> expected;
    } cases[] = {
        {"{}", WindowConfig(1200, 800, "default")},
        {R"({"width": "900", "height": null})", WindowConfig(1200, 800, "default")},
        {R"({"width": true, "height": false, "titleBar": "Hidden"})", WindowConfig(1, 0, "Hidden")},
        {R"({"width": -3.5, "height": 1e3, "titleBar": 1})", WindowConfig(-3.5, 1000, "default")},
        {R"({"trafficLights": {"x": -5, "y": 70.4}})", WindowConfig(1200, 800, "default", TrafficLights(0, 60))},
        {R"({"trafficLights": {"x": 12.5, "y": 7}})", WindowConfig(1200, 800, "default", TrafficLights(13, 7))},
        {R"({"trafficLights": {"x": true, "y": 2}})", WindowConfig(1200, 800, "default", TrafficLights(1, 2))},
        {R"({"trafficLights": {"x": 12}})", WindowConfig(1200, 800, "default")},
        {R"({"trafficLights": [1, 2]})", WindowConfig(1200, 800, "default")},
        {R"("wide")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manifest(std::string(R"({"orvo": {"window": )") + c.window + "}}").window, c.expected) << c.window;
    }
    // Shows that the constructor does the rounding, with a half going up, so a value built in code
    // behaves like a parsed one.
    EXPECT_EQ(TrafficLights(12.5, 7).x, 13);
}

// A command needs an id and a title that are strings, though both may be empty, so "b" is dropped
// for its missing title. A url of the wrong type only leaves the command without an address, and a
// keyword list with one non-string becomes empty.
TEST(AppDefinitionParse, BlockCommands) {
    AppDefinition d = manifest(R"({
        "shortcuts": [{"name": "New", "url": "/new"}],
        "orvo": {"commands": [
            {"id": "a", "title": "With number url", "url": 5},
            {"id": "b"},
            {"id": "", "title": "", "url": "relative", "keywords": ["x", 1]},
            {"id": "shortcut-0", "title": "Repeat", "keywords": ["one", "two"]}
        ]}
    })");
    // The repeated "shortcut-0" stays: parse does not remove duplicate ids, neither within the
    // block nor against the shortcuts. This is an ASSERT because the lines below index up to 3.
    ASSERT_EQ(ids(d.commands), (std::vector<std::string>{"shortcut-0", "a", "", "shortcut-0"}));
    EXPECT_EQ(d.commands[1].url, std::nullopt);
    EXPECT_EQ(d.commands[2].url, "https://mail.example.com/static/relative");
    EXPECT_TRUE(d.commands[2].keywords.empty());
    EXPECT_EQ(d.commands[3].keywords, (std::vector<std::string>{"one", "two"}));
    // A null element discards all block commands, the same rule as for shortcuts and icons.
    EXPECT_EQ(manifest(R"({"orvo": {"commands": [{"id": "a", "title": "A"}, null]}})").commands.size(), 0u);
}

// With true, the same top-level object serves as the manifest and as the settings block. That is
// why "tray" is taken from the top level and the nested "orvo" object, with its "badge", is
// ignored.
TEST(AppDefinitionParse, WellKnownFileIsReadTwice) {
    Url base = url("https://example.com/.well-known/orvo.json");
    const char* json = R"({"name": "Site", "capabilities": ["tray"], "start_url": "/app/",
                           "commands": [{"id": "c", "title": "C", "url": "/c"}],
                           "orvo": {"capabilities": ["badge"]}})";
    AppDefinition known = AppDefinition::parse(json, base, true);
    EXPECT_TRUE(known.declared);
    EXPECT_EQ(known.name, "Site");
    EXPECT_EQ(known.capabilities, std::vector<Capability>{Capability::tray});
    EXPECT_EQ(known.startURL->text(), "https://example.com/app/");
    EXPECT_EQ(known.commands.at(0).url, "https://example.com/c");

    // The same text read as a manifest gives the opposite result: "badge" comes from the nested
    // object, and the top-level commands are not seen.
    AppDefinition asManifest = AppDefinition::parse(json, base, false);
    EXPECT_TRUE(asManifest.declared);
    EXPECT_EQ(asManifest.capabilities, std::vector<Capability>{Capability::badge});
    EXPECT_TRUE(asManifest.commands.empty());

    // The flag alone makes the definition declared, even when the file says nothing.
    EXPECT_TRUE(AppDefinition::parse("{}", base, true).declared);
}

// Two kinds of failure are kept apart: valid JSON whose top value is not an object gives
// ParseError, while text that is not valid JSON gives the decoder's own error. The 600 open
// brackets must end in that exception too, and not exhaust the stack.
TEST(AppDefinitionParse, Failures) {
    EXPECT_THROW(manifest("[1, 2]"), AppDefinition::ParseError);
    EXPECT_THROW(manifest("\"name\""), AppDefinition::ParseError);
    EXPECT_THROW(manifest("null"), AppDefinition::ParseError);
    EXPECT_THROW(manifest("{\"name\": "), Platform::Json::DecodeError);
    EXPECT_THROW(manifest(""), Platform::Json::DecodeError);
    EXPECT_THROW(manifest(std::string(600, '[')), Platform::Json::DecodeError);
    // EXPECT_THROW checks only the type, so the exception is caught here to read its code.
    try {
        manifest("[]");
    } catch (const AppDefinition::ParseError& e) {
        EXPECT_EQ(e.code, AppDefinition::ParseError::Code::notAnObject);
    }
}

TEST(AppDefinitionParse, AddressesOfAnySchemePassThrough) {
    // Parsing checks no scheme; the definition reader confines what it reads.
    AppDefinition d = manifest(R"json({"start_url": "javascript:alert(1)", "scope": "file:///etc/",
                                   "icons": [{"src": "data:image/png;base64,AAAA"}],
                                   "shortcuts": [{"name": "x", "url": "//other.example.org/x"}]})json");
    EXPECT_EQ(d.startURL->text(), "javascript:alert(1)");
    EXPECT_EQ(d.scope->text(), "file:///etc/");
    EXPECT_EQ(d.icons.at(0).url.text(), "data:image/png;base64,AAAA");
    // An address that starts with two slashes names a new host but takes its scheme from the base,
    // here https.
    EXPECT_EQ(d.commands.at(0).url, "https://other.example.org/x");
}

// ---------------------------------------------------------------------------- merging

TEST(AppDefinitionMerging, ReceiverWins) {
    // The two definitions overlap on purpose. A single value such as the theme colour is taken
    // from the argument only where the receiver has none, and the icon list is taken whole from
    // one side, never mixed. Commands and capabilities are joined, with the receiver's first.
    AppDefinition r;
    r.icons = {icon("https://a.example.com/r.png", 16)};
    r.commands = {AppCommand("a", "A"), AppCommand("b", "B from R")};
    r.capabilities = {Capability::tray};
    r.themeColor = "#000000";
    AppDefinition o;
    o.name = "Other";
    o.startURL = url("https://a.example.com/start");
    o.themeColor = "#ffffff";
    o.icons = {icon("https://a.example.com/o1.png", 512), icon("https://a.example.com/o2.png", 64)};
    o.commands = {AppCommand("b", "B from O"), AppCommand("c", "C"), AppCommand("c", "C again")};
    o.capabilities = {Capability::badge, Capability::tray, Capability::badge};
    o.window = WindowConfig(300, 200, "default");
    o.declared = true;

    AppDefinition m = r.merging(o);
    EXPECT_EQ(m.name, "Other");
    EXPECT_EQ(m.startURL, o.startURL);
    EXPECT_EQ(m.themeColor, "#000000");
    EXPECT_EQ(m.icons, r.icons);
    // The argument's "b" is dropped because the receiver already has that id, but both "c" entries
    // stay. Only the receiver's entries are compared against, so repeats within the argument
    // survive, as the two badges below also show.
    EXPECT_EQ(ids(m.commands), (std::vector<std::string>{"a", "b", "c", "c"}));
    EXPECT_EQ(m.commands[1].title, "B from R");
    EXPECT_EQ(m.capabilities, (std::vector<Capability>{Capability::tray, Capability::badge, Capability::badge}));
    EXPECT_EQ(m.window, o.window);
    EXPECT_TRUE(m.declared);

    // With no icons of its own, the receiver takes the other list. Merging two empty definitions
    // must add nothing, not even a default.
    EXPECT_EQ(AppDefinition().merging(o).icons, o.icons);
    EXPECT_EQ(AppDefinition().merging(AppDefinition()), AppDefinition());
}

// Icons that are not maskable come first, even a 16 over a maskable 512. Among those, the smallest
// that is large enough wins: 256 beats 300 and 1024, but 512 beats 192. If none is large enough
// the largest is taken, so 64 beats 32. Equal sizes go to the earlier icon.
TEST(AppDefinitionBestIcon, Choice) {
    AppDefinition d;
    EXPECT_FALSE(d.bestIcon());
    struct Case {
        std::vector<AppDefinition::Icon> icons;
        std::size_t best;
    } cases[] = {
        {{icon("https://a.com/192", 192), icon("https://a.com/512", 512), icon("https://a.com/1024m", 1024, true)}, 1},
        {{icon("https://a.com/32", 32), icon("https://a.com/64", 64)}, 1},
        {{icon("https://a.com/first", 512), icon("https://a.com/second", 512)}, 0},
        {{icon("https://a.com/1024", 1024), icon("https://a.com/256", 256), icon("https://a.com/300", 300)}, 1},
        {{icon("https://a.com/m1", 48, true), icon("https://a.com/m2", 96, true)}, 1},
        {{icon("https://a.com/m", 512, true), icon("https://a.com/small", 16)}, 1},
        {{icon("https://a.com/a", 0), icon("https://a.com/b", 0)}, 0},
    };
    for (const auto& c : cases) {
        d.icons = c.icons;
        EXPECT_EQ(d.bestIcon(), c.icons[c.best]) << c.icons[c.best].url.text();
    }
}

// ------------------------------------------------------------------ typed addresses

TEST(AppDefinitionAddresses, NormalizeAddress) {
    // Text without a scheme gets https, even "localhost:8080", while plain http is accepted only
    // for the local machine. The last part of the host must be at least two letters, which rules
    // out "example.c", "example.c0m" and 192.168.1.10. The case of the typed text is kept, and a
    // host outside ASCII is converted to its xn-- form. The literal for that host is split in two
    // because the "c" after the escape would be read as another hex digit.
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    } cases[] = {
        {"example.com", "https://example.com"},
        {"  \tMail.Example.COM/inbox \n", "https://Mail.Example.COM/inbox"},
        {"https://example.com/a?b#c", "https://example.com/a?b#c"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"http://example.com", std::nullopt},
        {"http://localhost:8080/app", "http://localhost:8080/app"},
        {"localhost:8080", "https://localhost:8080"},
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000"},
        {"http://LOCALHOST", "http://LOCALHOST"},
        {"192.168.1.10", std::nullopt},
        {"intranet", std::nullopt},
        {"ftp://example.com", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {"example.c", std::nullopt},
        {"example.c0m", std::nullopt},
        {"my_site.example.com", std::nullopt},
        {"user@example.com", "https://user@example.com"},
        {"b\xC3\xBC" "cher.de", "https://xn--bcher-kva.de"},
        {"https://[::1]/", std::nullopt},
        {"javascript://example.com/%0Aalert(1)", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Url> u = AppDefinition::normalizeAddress(c.typed);
        // Turns the result into optional text, so that a rejected address and a wrong one can be
        // checked with the same comparison.
        EXPECT_EQ(u ? std::optional<std::string>(u->text()) : std::nullopt, c.expected) << c.typed;
    }
}

TEST(AppDefinitionAddresses, LooksLikeFileName) {
    // True needs exactly one "." followed by a known ending in any case, and no "/" or ":". Spaces
    // and tabs around the text are ignored but a line break is not, so "notes.md\n" fails. The
    // name before the "." may be empty. The split literal keeps the "d" from joining the hex
    // escape.
    struct Case {
        const char* typed;
        bool expected;
    } cases[] = {
        {"notes.md", true},     {" main.PY", true},       {"\tArchive.ZIP  ", true}, {".md", true},
        {"report.final.pdf", false}, {"docs/readme.md", false}, {"md.", false},     {"example.com", false},
        {"c:notes.md", false},  {"notes", false},         {"notes.md\n", false},    {"", false},
        {"notes.m\xCC\x81" "d", false},  // the ending carries a combining mark
        {"a.\xCC\x81md", false},         // a "." with a combining mark does not split
    };
    for (const auto& c : cases) EXPECT_EQ(AppDefinition::looksLikeFileName(c.typed), c.expected) << c.typed;
    // Pins the length of the list, so adding or removing an ending means changing this number as
    // well.
    EXPECT_EQ(AppDefinition::fileEndings().size(), 21u);
}

// Scheme, host and port are kept, while user name, password, path, query and fragment are dropped.
// Port 443 stays in the localhost case because it is not the default for http.
TEST(AppDefinitionAddresses, WellKnownURL) {
    struct Case {
        const char* page;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://example.com:8443/app/inbox?x=1#top", "https://example.com:8443/.well-known/orvo.json"},
        {"https://user:pw@Example.com/app", "https://Example.com/.well-known/orvo.json"},
        {"http://localhost:443/", "http://localhost:443/.well-known/orvo.json"},
        {"https://[::1]:8080/x", "https://[::1]:8080/.well-known/orvo.json"},
        {"https://example.com", "https://example.com/.well-known/orvo.json"},
    };
    for (const auto& c : cases) {
        std::optional<Url> u = AppDefinition::wellKnownURL(url(c.page));
        EXPECT_EQ(u ? std::optional<std::string>(u->text()) : std::nullopt, c.expected) << c.page;
    }
}

// ----------------------------------------------------------------------------- record

TEST(AppDefinitionRecord, NamesStartAndScope) {
    struct Case {
        const char* json;
        const char* page;
        const char* name;
        const char* start;
        const char* scope;
    } cases[] = {
        {"{}", "https://www.example.com/app/index.html", "example.com", "https://www.example.com/app/index.html",
         "https://www.example.com/app/"},
        {"{}", "https://mail.www.example.com/", "mail.example.com", "https://mail.www.example.com/",
         "https://mail.www.example.com/"},
        {"{}", "https://wwww.example.com", "wexample.com", "https://wwww.example.com", "https://wwww.example.com/"},
        {"{}", "file:///Users/me/app/index.html", "Web App", "file:///Users/me/app/index.html", "file:///Users/me/app/"},
        {R"({"name": " \n Mail\t\n"})", "https://example.com/", "Mail", "https://example.com/", "https://example.com/"},
        {R"({"name": "   "})", "https://example.com/", "", "https://example.com/", "https://example.com/"},
        {R"({"start_url": "/mail/inbox?x=1#y"})", "https://example.com/", "example.com",
         "https://example.com/mail/inbox?x=1#y", "https://example.com/mail/"},
        {R"({"start_url": "/mail/", "scope": "/other/"})", "https://example.com/", "example.com",
         "https://example.com/mail/", "https://example.com/mail/"},
        {R"({"start_url": "/mail/inbox", "scope": "/"})", "https://example.com/", "example.com",
         "https://example.com/mail/inbox", "https://example.com/"},
        {R"({"start_url": "/mail/inbox", "scope": "https://other.example.org/"})", "https://example.com/",
         "example.com", "https://example.com/mail/inbox", "https://example.com/mail/"},
    };
    for (const auto& c : cases) {
        AppDefinition d = AppDefinition::parse(c.json, url(c.page), false);
        // The page is both the base for parsing and the start address when the manifest gives
        // none.
        AppRecord r = d.record(url(c.page), AppKind::remote);
        EXPECT_EQ(r.name, c.name) << c.json << " " << c.page;
        EXPECT_EQ(r.startURL, c.start) << c.json << " " << c.page;
        EXPECT_EQ(r.scope, c.scope) << c.json << " " << c.page;
    }
}

TEST(AppDefinitionRecord, RequestedAndGrants) {
    using C = Capability;
    // An undeclared site gets notifications and badge, and a declared one gets only what it lists,
    // so an empty "orvo" object gets nothing. Having commands adds the commands capability in both
    // cases. The result has a fixed order without repeats, whatever the order in the manifest, and
    // "script" is left out even when it is listed.
    struct Case {
        const char* json;
        AppKind kind;
        std::vector<Capability> expected;
    } cases[] = {
        {R"({})", AppKind::remote, {C::notifications, C::badge}},
        {R"({"shortcuts": [{"name": "n", "url": "/n"}]})", AppKind::remote, {C::notifications, C::badge, C::commands}},
        {R"({"orvo": {"capabilities": ["shortcut", "tray", "badge", "script"]}})", AppKind::remote,
         {C::badge, C::tray, C::shortcut}},
        {R"({"orvo": {"commands": [{"id": "c", "title": "C"}]}})", AppKind::remote, {C::commands}},
        {R"({"orvo": {}})", AppKind::remote, {}},
        {R"({"orvo": {"capabilities": ["tray", "tray", "notifications"]}})", AppKind::remote,
         {C::notifications, C::tray}},
        {R"({})", AppKind::packaged, {C::notifications, C::badge}},
        {R"({"shortcuts": [{"name": "n", "url": "/n"}]})", AppKind::packaged, {C::notifications, C::badge, C::commands}},
        {R"({"orvo": {"capabilities": ["shortcut", "script"]}})", AppKind::packaged, {C::shortcut}},
    };
    for (const auto& c : cases) {
        Url page = url("https://example.com/");
        AppRecord r = AppDefinition::parse(c.json, page, false).record(page, c.kind);
        EXPECT_EQ(r.requested, c.expected) << c.json;
        // What is requested is also granted from the start, for both kinds of app.
        EXPECT_EQ(r.grants, c.expected) << c.json;
    }
    // Capabilities that a site lists without declaring itself are ignored.
    AppDefinition undeclared;
    undeclared.capabilities = {C::tray, C::shortcut};
    EXPECT_EQ(undeclared.record(url("https://example.com/"), AppKind::remote).grants,
              (std::vector<Capability>{C::notifications, C::badge}));
}

TEST(AppDefinitionRecord, OtherFields) {
    AppDefinition d = AppDefinition::parse(
        R"({"id": "com.example.notes", "theme_color": "#123456", "background_color": "#fff",
            "orvo": {"window": {"width": 640, "height": 480, "titleBar": "hidden"},
                     "commands": [{"id": "n", "title": "New"}]}})",
        url("https://example.com/"), false);
    Url page = url("https://www.example.com/notes/");
    // Reading the clock before and after brackets the install time. The checks below allow
    // equality, since the clock may not advance between the calls.
    double before = Platform::Date::now().secondsSince1970;
    AppRecord remote = d.record(page, AppKind::remote);
    AppRecord packaged = d.record(page, AppKind::packaged);
    double after = Platform::Date::now().secondsSince1970;

    EXPECT_EQ(remote.kind, AppKind::remote);
    EXPECT_EQ(remote.source, "www.example.com");
    EXPECT_EQ(packaged.source, "com.example.notes");
    EXPECT_EQ(AppDefinition().record(page, AppKind::packaged).source, "Packaged");
    EXPECT_EQ(AppDefinition().record(url("file:///tmp/x.html"), AppKind::remote).source, "");
    EXPECT_EQ(remote.themeColor, "#123456");
    EXPECT_EQ(remote.backgroundColor, "#fff");
    EXPECT_TRUE(remote.declared);
    EXPECT_EQ(remote.commands, d.commands);
    EXPECT_EQ(remote.window, WindowConfig(640, 480, "hidden"));
    // The default window that parse leaves out is filled in here, so a record has a usable size
    // even when the definition names none.
    EXPECT_EQ(AppDefinition().record(page, AppKind::remote).window, WindowConfig(1200, 800, "default"));
    EXPECT_EQ(remote.bundlePath, "");
    EXPECT_FALSE(remote.catalog || remote.also || remote.badgeFromTitle || remote.script);
    EXPECT_GE(remote.installedAt.secondsSince1970, before);
    EXPECT_LE(remote.installedAt.secondsSince1970, after);

    // The set drops repeats, so 20 entries at the end mean that each call made a new id, even for
    // the same definition and page. The ids must also be UUIDs in lower case, which the search for
    // capital hex digits checks.
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string id = d.record(page, AppKind::remote).id;
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(Platform::Random::isUuid(id)) << id;
        EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
