// An example host: a program outside the library's build that links libOrvoRuntime the
// way the launcher application does, and makes the natural calls of every component of
// the library's interface, checking their answers. It fails (status 1) on a wrong answer,
// and when a toolkit library (GTK, WebKit, X11, GLib, GIO, libsoup) is mapped into a
// process that only called the core while ORVO_HOST_EXPECT_NO_TOOLKIT=1.
//
// Built from the installed tree only: through find_package(OrvoRuntime) (CMakeLists.txt
// here) or through `pkg-config --cflags --libs orvo-runtime`.
#include "OrvoCore/AI.hpp"
#include "OrvoCore/AIMenu.hpp"
#include "OrvoCore/AppDefinition.hpp"
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/AppPackage.hpp"
#include "OrvoCore/Calculator.hpp"
#include "OrvoCore/CalendarRequest.hpp"
#include "OrvoCore/Catalog.hpp"
#include "OrvoCore/ClipSearch.hpp"
#include "OrvoCore/Clipboard.hpp"
#include "OrvoCore/Currency.hpp"
#include "OrvoCore/DefinitionReader.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "OrvoCore/Dictation.hpp"
#include "OrvoCore/Extension.hpp"
#include "OrvoCore/ExtensionLauncher.hpp"
#include "OrvoCore/ExtensionNaming.hpp"
#include "OrvoCore/ExtensionPackage.hpp"
#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Hotkey.hpp"
#include "OrvoCore/InstallLink.hpp"
#include "OrvoCore/LaunchFailure.hpp"
#include "OrvoCore/Layouts.hpp"
#include "OrvoCore/LineBuffer.hpp"
#include "OrvoCore/LiveServer.hpp"
#include "OrvoCore/LiveSession.hpp"
#include "OrvoCore/MCP.hpp"
#include "OrvoCore/MCPConfig.hpp"
#include "OrvoCore/MCPOAuth.hpp"
#include "OrvoCore/Markdown.hpp"
#include "OrvoCore/Onboarding.hpp"
#include "OrvoCore/OrvoStore.hpp"
#include "OrvoCore/QuickNotes.hpp"
#include "OrvoCore/Ranker.hpp"
#include "OrvoCore/RecognisedText.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoCore/ScrollStitch.hpp"
#include "OrvoCore/SearchIndex.hpp"
#include "OrvoCore/SettingsTabs.hpp"
#include "OrvoCore/SmartCalc.hpp"
#include "OrvoCore/Snippets.hpp"
#include "OrvoCore/SpeechModels.hpp"
#include "OrvoCore/StubBundle.hpp"
#include "OrvoCore/Syntax.hpp"
#include "OrvoCore/TextFile.hpp"
#include "OrvoCore/Theme.hpp"
#include "OrvoCore/UtteranceDetector.hpp"
#include "OrvoCore/Version.hpp"
#include "OrvoCore/VoiceCommands.hpp"
#include "OrvoCore/WebSocketWire.hpp"
#include "Platform/Date.hpp"
#include "Platform/Error.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/JsonBox.hpp"
#include "Platform/PropertyList.hpp"
#include "Platform/Url.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;
using namespace OrvoCore;
using Platform::Url;
using Json = nlohmann::json;

// Declared by hand, outside the unnamed namespace below: in there it would name a separate
// function private to this file, and the definition in smartcalc.cpp would not link.
bool smartCalcFromItsHeaderAlone();  // smartcalc.cpp

namespace {

// Counts failed checks, parts that ended in an exception and the toolkit finding in main, so it
// can differ from the number of "check failed" lines. The exit status depends on it alone.
int failures = 0;
int checks = 0;

// A failed check is printed and counted, but the part goes on, so one run shows more than the
// first wrong answer. A check therefore doesn't guard the lines after it: a value that may be
// missing needs its own test before it is used.
void report(bool ok, const char* what, int line) {
    ++checks;
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "host: line %d: check failed: %s\n", line, what);
}
// Variadic, so that a condition with a comma outside parentheses still arrives as one. The cast
// admits types that convert to bool only explicitly, such as an optional. In the form
// CHECK(!"text") the literal is a non-null pointer, so the check fails whenever it is reached and
// prints its text: it marks a line that an expected exception should have skipped.
#define CHECK(...) report(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__, __LINE__)

// Throws rather than returning an optional, so the checks can use addresses inline. A text that
// doesn't parse ends the calling part, and run counts it as one failure.
Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    if (!parsed) throw std::runtime_error("not an address: " + std::string(text));
    return *parsed;
}

// A folder of its own under the system's temporary folder, removed at the end.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvo-host-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X's in place, so the pattern has to be a
        // writable string, and path may take it only after the call has succeeded.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program. A folder that can't be removed doesn't change the result.
        fs::remove_all(path, ignored);
    }
};

// One fixed moment for records, notes, usage and snippets, so their answers don't depend on the
// clock. The text is a constant that parses, which is why the optional is opened unchecked.
const Platform::Date march7 = *Platform::Iso8601::parse("2025-03-07T20:00:00Z");

// --------------------------------------------------------------- the platform's values
void platformValues() {
    // Addresses.
    const Url inbox = url("https://Mail.Example.com/inbox/?q=a%20b#top");
    CHECK(inbox.host() == "Mail.Example.com");
    // The path drops the trailing slash of "/inbox/", while the host above keeps its capitals.
    CHECK(inbox.path() == "/inbox");
    CHECK(inbox.queryValue("q") == "a b");
    // The base folder is "/inbox/", so ".." leads to "/" and the result is "/settings". The query
    // and fragment of the base don't carry over.
    CHECK(inbox.resolving("../settings")->text() == "https://Mail.Example.com/settings");
    CHECK(inbox == url("https://Mail.Example.com/inbox/?q=a%20b#top"));
    Platform::UrlComponents parts;
    parts.setScheme("https");
    parts.setHost("example.com");
    parts.setPath("/a b");
    // Components take plain text and escape it when they are put together: the space in "/a b"
    // becomes "%20".
    CHECK(parts.string() == "https://example.com/a%20b");
    // Dates.
    CHECK(Platform::Date::now().secondsSince1970 > 1.7e9);
    CHECK(Platform::Iso8601::formatWholeSeconds(march7) == "2025-03-07T20:00:00Z");
    // Dates compare as moments, not as written: 21:00 at an offset of one hour is 20:00 UTC.
    CHECK(Platform::Iso8601::parse("2025-03-07T21:00:00+01:00") == march7);
    // Geometry.
    const Platform::Rect a(0, 0, 100, 50), b(50, 25, 100, 50);
    CHECK(a.intersects(b));
    // The first rectangle spans 0 to 100 across and 0 to 50 down, the second 50 to 150 and 25 to
    // 75. They share 50 to 100 and 25 to 50, which is origin (50, 25) and size 50 by 25. Their
    // union reaches 150 across.
    CHECK(a.intersection(b) == Platform::Rect(50, 25, 50, 25));
    CHECK(a.unionWith(b).maxX() == 150);
    // JSON values held by value, errors that wrap errors, property lists.
    Platform::Json::Box box(Json{{"a", 1}});
    // The copy must own its value. If the two boxes shared one, the change below would reach both
    // and they would still compare equal.
    Platform::Json::Box copy = box;
    CHECK(copy == box);
    (*copy)["a"] = 2;
    CHECK(!(copy == box));
    const Platform::Error inner("NSPOSIXErrorDomain", 2, "No such file");
    // The wrapped error stays reachable through underlying(), so a caller can still find the first
    // cause, here code 2, behind the outer code 1.
    const Platform::Error outer = Platform::Error("Outer", 1, "Failed").wrapping(inner);
    CHECK(outer.underlying() && outer.underlying()->code == 2);
    namespace Plist = Platform::PropertyList;
    const Plist::Dictionary info{{"CFBundleName", Plist::Value("Mail")}, {"Count", Plist::Value(3)}};
    const auto read = Plist::parse(Plist::write(info));
    CHECK(read && read->dictionary() && Plist::stringValue(*read->dictionary(), "CFBundleName") == "Mail");
    try {
        Platform::Json::parse("{");
        CHECK(!"a broken JSON text parses");
    } catch (const Platform::Json::DecodeError& error) {
        // The text is a single brace, so the parser fails at the end, one place after column 1.
        // The message must give that position.
        CHECK(std::string(error.what()).find("line 1, column 2") != std::string::npos);
    }
}

// ----------------------------------------------------------------- the library's version
void version() {
    // The library the host runs with has the major version of the headers it was compiled
    // with, and is no older.
    const LibraryVersion running = libraryVersion();
    CHECK(running.major == ORVO_VERSION_MAJOR);
    // The three numbers are packed into one for the comparison: 1.4.2 would give 10402. The order
    // holds while minor and patch stay below 100.
    CHECK(running.major * 10000 + running.minor * 100 + running.patch >= ORVO_VERSION_NUMBER);
    CHECK(std::string(running.text) ==
          std::to_string(running.major) + "." + std::to_string(running.minor) + "." + std::to_string(running.patch));
    CHECK(std::string(ORVO_JSON_ABI).starts_with("nlohmann-json "));
}

// ------------------------------------- typed address -> definition -> record -> registry
void appsAndRegistry(const fs::path& temp) {
    // A typed address, read into a site's definition through the host's own fetching.
    const auto typed = AppDefinition::normalizeAddress("mail.example.com");
    CHECK(typed && typed->host() == "mail.example.com");
    // The keys are whole addresses, compared letter for letter, so the slash after the host is
    // needed. The page's link "/app.webmanifest" has to resolve to exactly the second key for the
    // manifest to be found.
    std::map<std::string, std::string> site{
        {"https://mail.example.com/",
         R"(<html><head><title>Mail</title><link rel="manifest" href="/app.webmanifest"></head></html>)"},
        {"https://mail.example.com/app.webmanifest",
         R"({"name": "Example Mail", "start_url": "/inbox", "scope": "/", "theme_color": "#1a73e8"})"},
    };
    // Stands in for the network: a known address gives its text and the address it came from, any
    // other gives no response. It refers to the map above, which outlives the read.
    const DefinitionReader::Fetch fetch = [&](const Url& address, std::int64_t) {
        std::optional<DefinitionReader::Response> response;
        if (auto found = site.find(address.text()); found != site.end()) response = {found->second, address};
        return response;
    };
    const auto read = DefinitionReader::read(url("https://mail.example.com/"), true, std::nullopt, fetch);
    CHECK(read.has_value());
    // The rest of this part works on the definition, and the failed check above doesn't stop the
    // function.
    if (!read) return;
    const AppDefinition& definition = read->definition;
    // The page's title is "Mail" and the manifest's name is "Example Mail", so this answer shows
    // that the link was followed and that the manifest's name wins.
    CHECK(definition.name == "Example Mail");
    // The manifest gives "/inbox", which is resolved to a full address.
    CHECK(definition.startURL && definition.startURL->text() == "https://mail.example.com/inbox");
    CHECK(definition.themeColor == "#1a73e8");

    AppRecord record = definition.record(read->page, AppKind::remote);
    record.installedAt = march7;
    CHECK(record.name == "Example Mail");
    CHECK(record.kind == AppKind::remote);
    // The manifest's scope "/" covers the whole host, so a page below /inbox is inside and another
    // host is outside.
    CHECK(Scope::contains(url("https://mail.example.com/inbox/42"), url(record.scope)));
    CHECK(!Scope::contains(url("https://evil.example/"), url(record.scope)));
    CHECK(record.urlScheme() == "orvo-" + record.id);
    // The sign-in address carries the way back to the app in its query. Reading it with queryValue
    // undoes the escaping, so it can be compared with the plain return address.
    const auto signIn = record.browserSignInURL(url("https://mail.example.com/login"));
    CHECK(signIn && signIn->queryValue("orvo_return") == record.returnURL());

    // Records compare, and their JSON reads back to an equal record.
    AppRecord same = record;
    CHECK(same == record);
    // Changing one field of an otherwise equal copy shows that the comparison looks at the
    // contents.
    same.name = "Other";
    CHECK(!(same == record));
    CHECK(AppRecord::fromJSON(record.toJSON()) == record);

    // The registry in a folder of the host's choosing.
    const Registry registry(OrvoPaths(temp / "Orvo").apps());
    CHECK(Registry::isSafeId(record.id));
    // Saving comes before both readings: all() and get() must each give back a record equal to the
    // one saved. The list read here also serves as the installed apps for the install link further
    // down.
    registry.save(record);
    const auto all = registry.all();
    CHECK(all.size() == 1 && all.front() == record);
    CHECK(registry.get(record.id) == record);
    try {
        Registry::decode(R"({"id": 1})");
        CHECK(!"a record with a numeric id decodes");
    } catch (const Platform::Json::DecodeError& error) {
        // The message has to name the field and what is wrong with it, so the exact text is
        // compared, not just the exception's type.
        CHECK(std::string(error.what()) == R"(not an app record: "id" is not a string)");
    }
    registry.setBadge(record.id, 7);
    CHECK(registry.badge(record.id) == 7);

    // The app's bundle description and desktop entry.
    const auto info = StubBundle::infoPlist(record, "/opt/Orvo.app");
    CHECK(Platform::PropertyList::stringValue(info, "CFBundleIdentifier") == record.bundleID());
    CHECK(DesktopEntry::applicationId("io.nimbrel.orvo.web.mail") == "io.nimbrel.orvo.web.mail");
    // No bundle is created at these paths in this part: the entry's text is made from the values
    // alone.
    DesktopEntry::Entry entry{"io.nimbrel.orvo.web.mail", "Example Mail", temp / "Mail.app/Contents/MacOS/stub",
                              {record.urlScheme()}, temp / "Mail.app"};
    const auto text = DesktopEntry::text(entry);
    CHECK(text && text->find("Name=Example Mail\n") != std::string::npos);

    // Install links and the catalog.
    CHECK(InstallLink::target(url("orvo://install?app=Mail")) == "mail");
    // Looks for the address among the records read from the registry above, whose one app starts
    // at this very address.
    CHECK(InstallLink::installed("https://mail.example.com/inbox", all).has_value());
    const Catalog catalog(R"({"version": 1, "apps": [{"id": "mail", "name": "Mail",
        "url": "https://mail.example.com/inbox", "category": "Communication"}]})");
    CHECK(catalog.problems.empty());
    CHECK(catalog.entry("mail").has_value());
    // A page below an entry's address belongs to that entry: "/inbox/3" is matched by the app at
    // "/inbox".
    CHECK(catalog.match(url("https://mail.example.com/inbox/3")).has_value());
    // Three is an upper limit. The catalog has one entry, so an exact count of three can't be
    // expected.
    CHECK(Onboarding::picks(catalog, {}, 3).size() <= 3);
    CHECK(TitleBadge::count("(3) Inbox") == 3);

    // The store's addresses and answers.
    CHECK(OrvoStore::valid("abcde12345"));
    CHECK(OrvoStore::page("abcde12345").text().ends_with("/store/abcde12345/"));
    try {
        // The status comes from the caller and the message from the answer's "error" field. Both
        // must arrive in the one exception.
        OrvoStore::parse(R"({"error": "No such item."})", 404);
        CHECK(!"a 404 answer reads as an item");
    } catch (const OrvoStore::Problem& problem) {
        CHECK(problem.status == 404);
        CHECK(problem.message == "No such item.");
    }
    // A definition that is JSON but no object, caught by its own type.
    try {
        // The text is valid JSON, so this failure is about its shape and has its own exception
        // type, apart from the JSON decode error.
        AppDefinition::parse("[1, 2]", url("https://mail.example.com/app.webmanifest"), false);
        CHECK(!"a JSON list reads as a definition");
    } catch (const AppDefinition::ParseError& error) {
        CHECK(error.code == AppDefinition::ParseError::Code::notAnObject);
    }
}

// A file system of the host's own: the package writer's abstract operations, overridden.
class MemoryFileSystem : public AppPackage::FileSystem {
public:
    // Keyed by the path relative to the package. The overrides ignore the root folder they are
    // given, so "/nowhere" is never touched on disk.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    void createFolder(const fs::path&, std::string_view relative) override { folders.insert(std::string(relative)); }
    void writeFile(const fs::path&, std::string_view relative, std::string_view bytes) override {
        // The bytes arrive as a view, so they are copied to be kept after the call. A second write
        // to the same path replaces the first.
        files[std::string(relative)] = std::string(bytes);
    }
};

void packages() {
    MemoryFileSystem memory;
    // The definition names no start page. The writer adds app.json itself and fills in start_url
    // with index.html, which the checks below read back from memory.
    AppPackage::write({{"index.html", "<h1>Hi</h1>"}, {"js/app.js", "1"}}, Json{{"name", "Hi"}}, "/nowhere", memory);
    CHECK(memory.files.count("index.html") == 1 && memory.files.count("js/app.js") == 1);
    CHECK(memory.files.count("app.json") == 1 && Json::parse(memory.files["app.json"])["start_url"] == "index.html");
    try {
        AppPackage::write({}, Json::object(), "/nowhere", memory);
        CHECK(!"an empty package is written");
    } catch (const AppPackage::Problem& problem) {
        CHECK(problem.description == "an app needs at least one file");
    }
    // Empty parts and the trailing slash are dropped, leaving "a/b". A path that climbs out with
    // ".." gives no result instead of a shortened one.
    CHECK(AppPackage::safePath("a//b/") == "a/b");
    CHECK(!AppPackage::safePath("../etc/passwd"));
    CHECK(ExtensionPackage::exactVersion("1.2.3"));
    CHECK(ExtensionNaming::slug("Hello World!") == "hello-world");
    CHECK(ExtensionIntervals::seconds("10m") == 600);
}

// ------------------------------------------------------------------- search and ranking
void searching(const fs::path& temp) {
    const auto exact = Fuzzy::score("gmail", "Gmail");
    const auto prefix = Fuzzy::score("gm", "Gmail");
    // Both optionals are tested before they are opened. The full name must score above its first
    // two letters, and the difference in capitals doesn't prevent a match.
    CHECK(exact && prefix && *exact > *prefix);
    CHECK(!Fuzzy::score("zq", "Gmail"));
    CHECK(SearchKey("Google Mail").score(SearchQuery("gm")).has_value());
    CHECK(SearchBody("the quick brown fox").contains(SearchQuery("brown")));

    // A type of the host's own. The ranker knows nothing of it and reaches the id, title and
    // keywords through the three functions passed to it.
    struct Item {
        std::string id, title;
        std::vector<std::string> keywords;
    };
    const std::vector<Item> items{{"cal", "Calendar", {}}, {"mail", "Gmail", {"email"}}, {"notes", "Notes", {}}};
    UsageStats usage;
    usage.record("mail", march7);
    const auto ranked = Ranker::rank(
        items, "mail", usage, march7, [](const Item& i) { return i.id; }, [](const Item& i) { return i.title; },
        [](const Item& i) { return i.keywords; });
    // Calendar and Notes don't match "mail" and are left out. Gmail matches by its title and by
    // its keyword "email", yet appears once.
    CHECK(ranked.size() == 1 && ranked.front().item().id == "mail");
    CHECK(UsageStats::fromJSON(usage.toJSON()) == usage);

    // Clipboard history, searched and sealed.
    CHECK(ClipboardPolicy::kind("https://example.com/a") == ClipItem::Kind::link);
    const ClipItem item("c1", ClipItem::Kind::text, std::string("the gate code is 4711"), std::nullopt, std::nullopt,
                        std::nullopt, march7, false, 21);
    CHECK(ClipItem::fromJSON(item.toJSON()) == item);
    ClipSearch clips;
    CHECK(clips.search({item}, "gate", 10).size() == 1);
    const auto key = Sealer::newKeyData();
    const Sealer sealer(key);
    const std::vector<std::uint8_t> plain{'h', 'i'};
    CHECK(sealer.open(sealer.seal(plain)) == plain);
    try {
        // A sealer with a fresh key must refuse the data. The seal is authenticated, so a wrong
        // key is reported as an error instead of giving back meaningless bytes.
        Sealer(Sealer::newKeyData()).open(sealer.seal(plain));
        CHECK(!"sealed data opens with another key");
    } catch (const Sealer::Error& error) {
        CHECK(error.code == Sealer::Error::Code::authenticationFailure);
    }

    // Quick notes in a folder of the host's choosing.
    NoteStore notes(temp / "notes");
    const auto note = notes.upsert("n1", "# Groceries\noat milk", march7);
    CHECK(note && note->title() == "Groceries");
    CHECK(notes.search("milk").size() == 1);
    // A second store on the same folder, while the first is still alive, has to find the note:
    // upsert must have written it to disk by the time it returns.
    const auto reread = NoteStore(temp / "notes").get("n1");
    CHECK(reread && reread->text == "# Groceries\noat milk");
}

// --------------------------------------------------------------- calculators and AI
void calculatorsAndAI() {
    CHECK(Calculator::answer("2+3") == (Calculator::Answer{"5", 5, std::nullopt}));
    CHECK(Calculator::evaluate("(1+2)*4") == 12.0);
    CHECK(Calculator::looksLikeMath("3*4"));
    const auto km = Calculator::convert("5 km in m");
    CHECK(km && km->value == 5000);
    const ExchangeRates rates({{"USD", 1.0}, {"EUR", 0.5}}, march7);
    // Rates are units for one dollar: 10 dollars at 1.0 and euros at 0.5 give 10 / 1.0 * 0.5 = 5.
    // Read the other way round they would give 20.
    const auto euros = Calculator::answer("10 usd in eur", rates);
    CHECK(euros && euros->value == 5);
    CHECK(ExchangeRates::fromJson(rates.toJson()) == rates);

    // "step1" stands for the first of the earlier results passed in, counted from one: 21 * 2 =
    // 42.
    const auto doubled = SmartCalc::evaluate("step1*2", {21}, nullptr);
    CHECK(doubled && doubled->second == 42);
    CHECK(SmartCalc::models(AIProvider::gemini).fast == SmartCalc::models(AIProvider::gemini).fast);
    // There, the step 300*2 gives 600 and the answer step1*5 gives 3000, while an empty text gives
    // nothing usable.
    CHECK(smartCalcFromItsHeaderAlone());

    // The body is compared as text. This works because nlohmann::json keeps the keys of an object
    // sorted by name, so the order of the fields doesn't depend on the order they were set in. The
    // instruction and the user's text are joined by an empty line into one message.
    CHECK(OpenRouter::body("google/gemini-3.6-flash", "Fix it.", "teh cat", nullptr, 0.7) ==
          R"({"messages":[{"content":"Fix it.\n\nteh cat","role":"user"}],"model":"google/gemini-3.6-flash",)"
          R"("provider":{"sort":"latency"},"stream":true,"temperature":0.7})");
    const Json gemini = Json::parse(Gemini::body("Fix it.", "teh cat"));
    CHECK(gemini.contains("contents"));
    CHECK(Gemini::streamURL("gemini-flash-latest").has_value());
    const AIPrompt prompt("p1", "Fix", "Fix the spelling.");
    CHECK(AIPrompt::decode(prompt.encode()) == prompt);
    CHECK(!AIPrompt::builtIn().empty());
    const auto chunks = WordDiff::diff("a b c", "a x c");
    // At least three chunks: the kept "a", the change in the middle and the kept "c". The bound
    // leaves open whether "b" going and "x" coming count as one chunk or two.
    CHECK(chunks && chunks->size() >= 3);
    CHECK(!AIMenu::sections({prompt}, AIPrompt::builtIn()).empty());
}

// ------------------------------------------------------------ extensions and MCP servers
void extensionsAndMCP() {
    const auto manifest = ExtensionManifest::decode(
        R"({"name": "weather", "title": "Weather", "commands": [{"name": "today", "title": "Today", "mode": "view"}],
            "preferences": [{"name": "key", "type": "password", "required": true}]})");
    CHECK(manifest.displayTitle() == "Weather");
    CHECK(manifest.command("today") != nullptr);
    CHECK(manifest.passwordPreferences() == std::set<std::string>{"key"});
    // The manifest requires "key" and no values are given, so that one preference is reported as
    // missing.
    CHECK(manifest.missingRequiredPreferences({}).size() == 1);
    CHECK(ExtensionManifest::decode(manifest.encode()) == manifest);
    // Numbers compare by value: the whole number 1 and the floating-point 1.0 are equal.
    CHECK(JSONValue::from(Json{{"a", 1}}) == JSONValue::from(Json{{"a", 1.0}}));
    const ExtensionRecord record("weather", "store", ExtensionRecord::Store("me", std::nullopt, "weather"), march7, {},
                                 {});
    CHECK(ExtensionRecord::decode(record.encode()) == record);
    CHECK(!RaycastIcons::sfSymbol("Gear").empty());

    const auto servers = MCPServerList::decode(
        R"({"servers": [{"name": "files", "command": "npx", "args": ["-y", "files-server"]},
                        {"name": "docs", "url": "https://docs.example.com/mcp"}]})");
    CHECK(servers.servers.size() == 2);
    CHECK(servers.server("files") && servers.server("files")->command == "npx");
    // The entry with a url is the remote one, while "files" has a command to start instead.
    CHECK(servers.server("docs") && servers.server("docs")->isRemote());
    CHECK(MCPServerList::decode(servers.encode()) == servers);
    try {
        // Reaching the empty handler below is the expected outcome. An exception of another type
        // would leave this part and be counted by run.
        MCPServerConfig::fromJson(Json::parse(R"({"name": 1})"));
        CHECK(!"a configuration with a numeric name reads");
    } catch (const Platform::Json::DecodeError&) {
    }
    const auto incoming = MCPMessage::parse(R"({"jsonrpc": "2.0", "id": 4, "result": {"tools": []}})");
    CHECK(incoming.kind == MCPMessage::Incoming::Kind::result && incoming.id == 4);
    CHECK(MCPMessage::request(5, "tools/list", Json::object())["method"] == "tools/list");
    const MCP::Server server("host", "1.0", "", {MCP::Tool("echo", "Echoes", Json{{"type", "object"}})});
    // The function passed in is what runs a tool. A tools/list request is answered from the
    // server's own list, so the reply names "echo".
    const auto reply = server.handle(R"({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})",
                                     [](const std::string&, const Json&) { return MCP::Result("ok"); });
    CHECK(reply && Json::parse(*reply)["result"]["tools"][0]["name"] == "echo");
    // Sign-in to an MCP server (RFC 7636's example verifier and challenge).
    CHECK(MCPOAuth::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk") ==
          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto authorize = MCPOAuth::authorizationURL(url("https://auth.example.com/authorize"), "client", "orvo://cb",
                                                      "state1", "challenge1", "https://docs.example.com/mcp");
    CHECK(authorize && authorize->queryValue("client_id") == "client" && authorize->queryValue("state") == "state1");
}

// ---------------------------------------------------- text, notes, snippets, markdown
void texts() {
    // Numbers the ids in order, so that a text asking for one would expand the same way in each
    // run. The text below asks for none.
    int identifiers = 0;
    const auto expanded = SnippetExpander::expand("Today is {date}, {clipboard}", std::string("hi"), march7, "en_US",
                                                  "UTC", [&] { return "id-" + std::to_string(++identifiers); });
    // Locale and time zone are given explicitly. The moment is 20:00 UTC, so a zone four or more
    // hours ahead would already show Mar 8.
    CHECK(expanded == "Today is Mar 7, 2025, hi");
    const Snippet snippet("s1", "Greeting", "hi", "Hello {clipboard}");
    CHECK(Snippet::decodeList(Snippet::encodeList({snippet})) == std::vector<Snippet>{snippet});

    const auto blocks = Markdown::blocks("# Title\n\nSome *text*.");
    CHECK(blocks.size() == 2 && blocks[0].kind == Markdown::Block::Kind::heading(1) && blocks[0].text == "Title");
    const TextFile file = TextFile::decode("a\r\nb\r\n");
    // The text is kept with plain newlines whatever the file used, and the file's own line ending
    // is remembered beside it.
    CHECK(file.text == "a\nb\n" && file.lineEnding == TextFile::LineEnding::crlf);
    CHECK(TextFile::decode("a\r\nb\r\n") == file);
    // The last line counts although no newline ends it.
    CHECK(LineIndex("a\nb\nc").count() == 3);
    const auto& cpp = Syntax::language("main.cpp", "");
    bool comment = false;
    for (const auto& token : Syntax::tokens("int x = 1; // one", cpp)) comment |= token.kind == Token::Kind::comment;
    CHECK(comment);
    CHECK(ThemeColor::parse("#000000") && ThemeColor::parse("#000000")->isDark());
    CHECK(!ThemeColor::parse("#ffffff")->isDark());
    const std::vector<TextCapture::Piece> pieces{{"Hello", Platform::Rect(0, 0, 50, 10)},
                                                 {"world", Platform::Rect(60, 0, 50, 10)}};
    CHECK(TextCapture::assemble(pieces, true).find("Hello") != std::string::npos);
    LineBuffer lines;
    // The unfinished "tw" is held back, so one line comes out. The next call completes it to
    // "two", which must not be handed out in halves.
    CHECK(lines.append("one\ntw").size() == 1);
    CHECK(lines.append("o\n") == std::vector<std::string>{"two"});
}

// ---------------------------------------------------------- calendar, layouts, settings
void calendarAndLayouts() {
    const auto draft = CalendarRequest::draft(Json{{"title", " Team sync "}, {"start", "2025-03-07T14:00:00Z"}},
                                              CalendarRequest::Calendar{});
    CHECK(draft.title == "Team sync");
    // No end was given, so the event lasts an hour: 3600 seconds.
    CHECK(draft.end.secondsSince1970 - draft.start.secondsSince1970 == 3600);
    try {
        CalendarRequest::draft(Json::object(), CalendarRequest::Calendar{});
        CHECK(!"a draft without a title or start is made");
    } catch (const CalendarRequest::Failure&) {
    }
    const Platform::Rect screen(0, 0, 1000, 800);
    // Half of 1000 is 500, at the screen's full height of 800. The window's own position and size
    // don't show in the result.
    CHECK(WindowLayout(WindowLayout::leftHalf).frame(screen, Platform::Rect(10, 10, 300, 300), true) ==
          Platform::Rect(0, 0, 500, 800));
    CHECK(WindowLayout::fromRawValue(WindowLayout(WindowLayout::maximize).rawValue()) == WindowLayout::maximize);
    const GridLayout grid({{"Apps", 6}}, 600, 3, 1.0, 0);
    CHECK(grid.cells.size() == 6 && grid.columns == 3);
    // The two groups have 2 and 3 items, giving 5 rows: the headings "A" and "B" add none.
    CHECK(ListLayout({{"A", 2}, {"B", 3}}).rows.size() == 5);
    CHECK(SettingsTabs::index(SettingsTabs::all()[0].id) == 0);
    ScrollStitch stitch;
    CHECK(stitch.add(ScrollStitch::Gray(2, 2, {0, 0, 0, 0})));
    // An image of 2 by 2 needs four values. Three are reported as malformed.
    CHECK(ScrollStitch::Gray(2, 2, {0, 0, 0}).isWellFormed() == false);
}

// ------------------------------------------------- hot keys, on the host's own service
class RecordingHotkeys : public Platform::HotkeyService {
public:
    // Kept so that the test can play the system's part and deliver key events itself.
    EventHandler handler;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> registered;
    bool installEventHandler(EventHandler h) override {
        handler = std::move(h);
        return true;
    }
    Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, Platform::HotkeyID) override {
        registered.emplace_back(keyCode, modifiers);
        // The handle is the count after adding, so the first key gets 1 and handles don't repeat.
        return Result::accepted(registered.size());
    }
    void unregisterHotkey(Handle) override {}
};

void hotkeysAndVoice() {
    // Key code 0 is a real key and must be registered like any other, not taken for "no key". The
    // check on the first registration looks for exactly this 0.
    const Hotkey commandA(0, true);
    CHECK(Hotkey::fromText(commandA.text()) == commandA);
    CHECK(Hotkey::fromJSON(commandA.toJSON()) == commandA);
    CHECK(commandA.carbonModifiers() == Hotkey::commandBit);
    auto service = std::make_shared<RecordingHotkeys>();
    int released = 0;
    {
        // The center hands its work to this function, which runs it at once on the calling thread.
        // The counter is therefore up to date as soon as the handler returns, with no event loop.
        HotkeyCenter center(service, [](std::function<void()> work) { work(); });
        CHECK(center.registerHotkey("launcher", commandA, [&] { ++released; }, [] {}));
        CHECK(service->registered.size() == 1 && service->registered[0].first == 0 &&
              service->registered[0].second == Hotkey::commandBit);
        CHECK(center.names() == std::vector<std::string>{"launcher"});
        const auto id = center.id("launcher");
        CHECK(id.has_value() && service->handler);
        if (id && service->handler) {
            // The event carries the center's signature and the id it gave this name, as the system
            // would send them. The press has to come before the release.
            service->handler(Platform::HotkeyID{HotkeyCenter::signature, *id}, Platform::HotkeyEvent::pressed);
            service->handler(Platform::HotkeyID{HotkeyCenter::signature, *id}, Platform::HotkeyEvent::released);
        }
    }
    // Checked after the center is gone: the pair of events ran the counting function once, and
    // tearing the center down didn't run it again.
    CHECK(released == 1);

    DictationMachine dictation;
    CHECK(dictation.press(0) == DictationMachine::Action::start);
    CHECK(dictation.release(2) == DictationMachine::Action::finish);
    Transcript transcript;
    transcript.add("hello ", true);
    transcript.add("wor", false);
    // The pieces are joined as they are, whichever flag they came with. The space between the
    // words comes from the first piece.
    CHECK(transcript.text() == "hello wor");
    const auto action = VoiceCommand::action("please google cats.", std::nullopt, {});
    // The polite word and the full stop are dropped, leaving "cats". The type is tested first
    // because std::get throws when the variant holds another one.
    CHECK(std::holds_alternative<VoiceCommand::Search>(action) &&
          std::get<VoiceCommand::Search>(action) == VoiceCommand::Search{"cats"});
    CHECK(SpeechModel::find(SpeechModel::catalog().front().id) == SpeechModel::catalog().front());
    UtteranceDetector detector;
    const std::vector<float> silence(UtteranceDetector::frame * 10, 0.0f);
    CHECK(detector.feed(silence).empty() && !detector.speaking());
}

// ---------------------------------------------------------- live transcription wire
void liveTranscription() {
    // The key and its answer are the sample pair of the WebSocket standard, RFC 6455.
    CHECK(WebSocketWire::accept("dGhlIHNhbXBsZSBub25jZQ==") == "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The literal is split because "a" would otherwise be read as another digit of the hexadecimal
    // escape. The frame's mask bit is clear, which the standard forbids for frames sent by a
    // client.
    std::string unmasked("\x81\x01" "a", 3);
    try {
        WebSocketWire::next(unmasked);
        CHECK(!"an unmasked client frame is read");
    } catch (const WebSocketWire::ParseError& error) {
        CHECK(error.code == WebSocketWire::ParseError::Code::unmasked);
        // The handler would also accept a derived type. This compares the type information seen by
        // the library and by the host, which must agree for exceptions to cross between them.
        CHECK(typeid(error) == typeid(WebSocketWire::ParseError));
    }
    const auto request = HTTPRequest::parse(
        "GET /v2/aiservices/scribe/live?token=t1 HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n\r\n");
    CHECK(request && request->method == "GET" && request->path == Scribe::livePath);
    // The request says "Host" and is looked up as "host", since header names are stored in lower
    // case. The token is parsed out of the address, leaving the path without its query.
    CHECK(request && request->headers.at("host") == "a" && request->query.at("token") == "t1");
    const auto message = LiveClientMessage::parse(R"({"type": "session.close"})");
    CHECK(message && message->kind == LiveClientMessage::Kind::close);
    CHECK(Json::parse(LiveEvent::closed("done")).is_object());
    // The outer error says nothing of a cancel. The answer has to come from the error it wraps,
    // Cocoa's code for an action the user cancelled.
    CHECK(LaunchFailure::isCancel(Platform::Error("Outer", 1, "").wrapping(Platform::Error("NSCocoaErrorDomain", 3072, ""))));
    CHECK(LaunchFailure::message("Mail", Platform::Error("D", 1, "Broken.")) == "Couldn't open Mail: Broken.");
}

// -------------------------------------------------- what this process has mapped
std::vector<std::string> toolkitLibraries() {
    // Beginnings of file names, compared with capitals as written, so one entry covers the
    // different versions of a library.
    static const char* const names[] = {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libX11", "libxcb",
                                        "libglib-2", "libgobject-2", "libgio-2", "libsoup"};
    std::vector<std::string> found;
    // Linux lists the process's mappings here, including libraries loaded while it ran. Where the
    // file can't be opened, the loop reads nothing and the result is empty.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        // Mappings without a file, such as the heap, have no slash in their line.
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        // A library is usually mapped in several pieces, each with its own line, so names already
        // found are skipped.
        for (const char* name : names)
            if (file.starts_with(name) && std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
    }
    return found;
}

// An exception ends its own part and the later ones still run. It raises failures but not checks,
// and the printed type name tells an unexpected kind of error from a known one.
void run(const char* name, const std::function<void()>& part) {
    try {
        part();
    } catch (const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "host: %s: unexpected %s: %s\n", name, typeid(e).name(), e.what());
    }
}

}  // namespace

int main() {
    // Shared by the parts that write to disk, which use different folders below it. It is removed
    // when main returns, after the parts have let go of their stores.
    TempFolder temp;
    run("platform values", platformValues);
    run("version", version);
    run("apps and registry", [&] { appsAndRegistry(temp.path); });
    run("packages", packages);
    run("searching", [&] { searching(temp.path); });
    run("calculators and AI", calculatorsAndAI);
    run("extensions and MCP", extensionsAndMCP);
    run("texts", texts);
    run("calendar and layouts", calendarAndLayouts);
    run("hot keys and voice", hotkeysAndVoice);
    run("live transcription", liveTranscription);

    // Read after all the parts, since any of their calls could load a library at run time.
    const auto toolkit = toolkitLibraries();
    for (const auto& library : toolkit) std::fprintf(stderr, "host: toolkit library mapped: %s\n", library.c_str());
    const char* expectNone = std::getenv("ORVO_HOST_EXPECT_NO_TOOLKIT");
    // A missing variable gives a null pointer, tested before a string is made from it. However
    // many libraries are mapped, they count as one failure. Without the variable they are listed
    // and don't affect the status.
    if (!toolkit.empty() && expectNone && std::string(expectNone) == "1") ++failures;

    std::printf("host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
