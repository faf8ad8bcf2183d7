/*
 * Covers the rules for an extension's paths, versions and slugs, the building of its package.json,
 * the reading of inspect steps, and the session check that lets a probe operation through or
 * refuses it. Manifest tests start from one set of valid arguments and break it in one place, so
 * the message that comes back belongs to that change. Both the manifest builder and the
 * InspectStep constructor report bad input by throwing ExtensionPackage::Problem, whose
 * description is compared as text, so rewording a message means changing it here as well.
 */
#include "OrvoCore/ExtensionPackage.hpp"

#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace OrvoCore;
using Platform::Json::Value;

namespace {

Value json(std::string_view text) { return Platform::Json::parse(text); }

Value command(std::string_view name = "open", std::string_view mode = "view") {
    Value c = Value::object();
    c["name"] = name;
    c["title"] = "Open It";
    c["mode"] = mode;
    return c;
}

// The starting values satisfy the rules tested below, so a test sets only the field it is about.
struct Arguments {
    std::string name = "my-tool";
    std::string title = "My Tool";
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::vector<Value> commands = {command()};
    // Unset leaves the key out of the manifest, while an empty list is written as [].
    // ManifestContents relies on both.
    std::optional<std::vector<Value>> preferences;
    // An empty map writes no dependencies key, and an empty mcpServers map likewise writes no orvo
    // key.
    std::map<std::string, std::string> dependencies;
    std::map<std::string, Value> mcpServers;

    Value build() const {
        return ExtensionPackage::packageJSON(name, title, description, icon, commands, preferences, dependencies, mcpServers);
    }
    // Empty text means the manifest was built. Only Problem is caught, so an exception of another
    // type escapes and fails the test.
    std::string problem() const {
        try {
            build();
        } catch (const ExtensionPackage::Problem& p) {
            return p.description;
        }
        return "";
    }
};

}  // namespace

TEST(ExtensionPackage, SafePath) {
    // The result is the path with repeated and trailing slashes removed. Whole parts equal to . or
    // .. are refused, yet ..b and c.. are ordinary names. The NUL case passes its length, since a
    // string made from a plain literal would stop at the NUL. C0 AF is an overlong form of / and
    // not valid UTF-8. One literal is split before etc because the e would otherwise be read as
    // part of the hex escape.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"src//index.tsx/", "src/index.tsx"},
        {"assets/.icon.png", "assets/.icon.png"},  // hidden names are allowed here
        {"a/..b/c..", "a/..b/c.."},
        {"__x/y", "__x/y"},
        {"", std::nullopt},
        {"//", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a\\b", std::nullopt},
        {"./a", std::nullopt},
        {"a/../b", std::nullopt},
        {"a/.", std::nullopt},
        // Cut at the "/" byte: a combining mark after the separator hides nothing.
        {"../\xCC\x81x", std::nullopt},
        {"/\xCC\x81" "etc", std::nullopt},
        {"..\xCC\x81/x", "..\xCC\x81/x"},  // not a parent reference on disk
        {std::string("a\0b", 3), std::nullopt},
        {"\xC0\xAF", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ExtensionPackage::safePath(path), expected) << path;
    // The limit is inclusive: 300 characters pass and 301 do not.
    EXPECT_TRUE(ExtensionPackage::safePath(std::string(300, 'p')));
    EXPECT_FALSE(ExtensionPackage::safePath(std::string(301, 'p')));
}

TEST(ExtensionPackage, ExactVersion) {
    // Three runs of digits are enough; leading zeros are accepted and nothing is normalised or
    // compared.
    for (const char* yes : {"1.2.3", "0.0.0", "01.002.0003", "10.20.30"}) EXPECT_TRUE(ExtensionPackage::exactVersion(yes)) << yes;
    for (const char* no : {"1.2", "1.2.3.4", "1..3", ".1.2", "1.2.", "^1.2.3", "~1.2.3", "1.x.3", "1.2.*", "1.2.3-beta",
                           "latest", "", " 1.2.3", "v1.2.3"}) {
        EXPECT_FALSE(ExtensionPackage::exactVersion(no)) << no;
    }
}

TEST(ExtensionPackage, Slug) {
    EXPECT_EQ(ExtensionPackage::slug("my-tool-2"), "my-tool-2");
    // Upper case is lowered here, not refused, yet ManifestProblems expects My-Tool to be turned
    // down as a name. Getting a slug back therefore does not mean the input already was one.
    EXPECT_EQ(ExtensionPackage::slug("My-Tool"), "my-tool");
    EXPECT_EQ(ExtensionPackage::slug(std::string(60, 'a')), std::string(60, 'a'));
    for (const std::string& no : {std::string("my tool"), std::string("my_tool"), std::string("caf\xC3\xA9"), std::string(61, 'a'),
                                 std::string()}) {
        EXPECT_FALSE(ExtensionPackage::slug(no)) << no;
    }
}

TEST(ExtensionPackage, ManifestProblems) {
    // Each call changes a fresh Arguments, so no change leaks into the next check.
    auto with = [](auto change) {
        Arguments a;
        change(a);
        return a.problem();
    };
    EXPECT_EQ(with([](Arguments& a) { a.name = "my tool"; }), "name must be a lowercase slug");
    EXPECT_EQ(with([](Arguments& a) { a.name = "My-Tool"; }), "name must be a lowercase slug");
    // The last three bytes are U+2028, a line separator, so blank means more than ASCII white
    // space.
    EXPECT_EQ(with([](Arguments& a) { a.title = " \n\t\xE2\x80\xA8"; }), "title is required");
    EXPECT_EQ(with([](Arguments& a) { a.commands.clear(); }), "at least one command is required");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0].erase("name"); }), "every command needs a lowercase slug name");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0]["name"] = 5; }), "every command needs a lowercase slug name");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0]["name"] = "Open"; }), "every command needs a lowercase slug name");
    EXPECT_EQ(with([](Arguments& a) { a.commands = {Value("open")}; }), "every command needs a lowercase slug name");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0]["title"] = ""; }), "command open needs a title");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0]["title"] = true; }), "command open needs a title");
    // The third command has a repeated name and an unknown mode; the repeat must be reported
    // first.
    EXPECT_EQ(with([](Arguments& a) { a.commands = {command("a"), command("b"), command("a", "bad")}; }),
              "two commands are called a");
    EXPECT_EQ(with([](Arguments& a) { a.commands = {command("a"), command("b", "View")}; }), "command b has unknown mode View");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0].erase("mode"); }), "command open needs a mode");
    EXPECT_EQ(with([](Arguments& a) { a.commands[0]["mode"] = 1; }), "command open needs a mode");
    // The map puts @orvo/api before lodash, so an exact version is passed over before the range is
    // reported.
    EXPECT_EQ(with([](Arguments& a) { a.dependencies = {{"@orvo/api", "1.2.3"}, {"lodash", "^4.17.21"}}; }),
              "lodash must use an exact version like 1.2.3, not ^4.17.21: ranges and tags change under the extension later");

    const std::string needs = "MCP server files needs a command (and args) or a url";
    EXPECT_EQ(with([](Arguments& a) { a.mcpServers = {{"files", Value("npx server")}}; }), needs);
    EXPECT_EQ(with([](Arguments& a) { a.mcpServers = {{"files", json(R"({"command": "npx", "args": "-y"})")}}; }), needs);
    EXPECT_EQ(with([](Arguments& a) { a.mcpServers = {{"files", json(R"({"url": 3})")}}; }), needs);
    std::string both = with([](Arguments& a) {
        a.mcpServers = {{"files", json(R"({"command": "npx", "url": "https://example.com/mcp"})")}};
    });
    EXPECT_TRUE(both.starts_with("MCP server files: ")) << both;
    // The reason's wording is left open, but there must be one after the prefix.
    EXPECT_GT(both.size(), std::string("MCP server files: ").size());
    // Commands and preferences must read back as a manifest.
    std::string readBack = "package.json would not read back: ";
    // Only the start of the message is fixed. The inputs are a number among the keywords, a
    // preference with nothing but a name, and a dropdown choice whose value is 1 instead of text.
    EXPECT_TRUE(with([](Arguments& a) { a.commands[0]["keywords"] = json(R"(["a", 1])"); }).starts_with(readBack));
    EXPECT_TRUE(with([](Arguments& a) { a.preferences = std::vector<Value>{json(R"({"name": "token"})")}; }).starts_with(readBack));
    EXPECT_TRUE(with([](Arguments& a) {
                    a.commands[0]["preferences"] = json(R"([{"name": "n", "type": "dropdown", "data": [{"title": "t", "value": 1}]}])");
                }).starts_with(readBack));
    std::string badName = with([](Arguments& a) { a.mcpServers = {{"bad name", json(R"({"command": "npx"})")}}; });
    EXPECT_TRUE(badName.starts_with("MCP server bad name: ")) << badName;
}

TEST(ExtensionPackage, ManifestContents) {
    Arguments a;
    a.title = "  My Tool ";
    a.commands = {json(R"({"name": "open", "title": "Open", "mode": "no-view", "interval": "10m", "extra": [1]})")};
    Value manifest = a.build();
    // The title keeps its outer spaces, since trimming serves only the blank check, and the
    // unknown key extra is carried through. Comparing the whole manifest also proves that unset
    // preferences, dependencies and servers add no keys.
    EXPECT_EQ(manifest, json(R"({"name": "my-tool", "title": "  My Tool ", "description": "", "icon": "icon.png",
        "author": "orvo", "license": "MIT", "platforms": ["macOS"],
        "commands": [{"name": "open", "title": "Open", "mode": "no-view", "interval": "10m", "extra": [1]}]})"));

    a.description = "Does things";
    a.icon = "tool.png";
    a.preferences = std::vector<Value>{};
    // A null default must pass the read-back check too.
    a.commands[0]["preferences"] = json(R"([{"name": "token", "type": "password", "required": true, "default": null}])");
    a.dependencies = {{"@orvo/api", "1.2.3"}};
    a.mcpServers = {{"files", json(R"({"title": "Files", "command": "npx", "args": ["-y", "server"]})")}};
    manifest = a.build();
    EXPECT_EQ(manifest["description"], "Does things");
    EXPECT_EQ(manifest["icon"], "tool.png");
    EXPECT_EQ(manifest["preferences"], Value::array());
    EXPECT_EQ(manifest["dependencies"], json(R"({"@orvo/api": "1.2.3"})"));
    EXPECT_EQ(manifest["orvo"], json(R"({"mcpServers": {"files": {"title": "Files", "command": "npx", "args": ["-y", "server"]}}})"));
}

TEST(InspectStep, Reading) {
    using Kind = InspectStep::Kind;
    // Fill values become text: strings stay as they are and the rest is written as compact JSON,
    // so 30 gives "30" and null gives "null". Waits lose their fraction and are capped at 5000, so
    // 2.9 becomes 2. 1e300 must meet the cap before it becomes an integer, because converting an
    // out-of-range double is undefined.
    const std::pair<const char*, InspectStep> cases[] = {
        {R"({"type": "hello"})", InspectStep::textStep(Kind::type, "hello")},
        {R"({"key": "cmd+k"})", InspectStep::textStep(Kind::key, "cmd+k")},
        {R"({"select": ""})", InspectStep::textStep(Kind::select, "")},
        {R"({"action": "Copy"})", InspectStep::textStep(Kind::action, "Copy")},
        {R"({"dropdown": "all"})", InspectStep::textStep(Kind::dropdown, "all")},
        {R"({"fill": {"name": "Ann", "age": 30, "ok": true, "x": 2.5, "n": null, "l": [1, "a/b"]}})",
         InspectStep::fillStep({{"name", "Ann"}, {"age", "30"}, {"ok", "true"}, {"x", "2.5"}, {"n", "null"}, {"l", "[1,\"a/b\"]"}})},
        {R"({"fill": {}})", InspectStep::fillStep({})},
        {R"({"wait": 250})", InspectStep::waitStep(250)},
        {R"({"wait": 9000})", InspectStep::waitStep(5000)},
        {R"({"wait": 2.9})", InspectStep::waitStep(2)},
        {R"({"wait": 1e300})", InspectStep::waitStep(5000)},
        {R"({"submit": true})", InspectStep::submitStep()},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(InspectStep(json(text)), expected) << text;
    // Same text, different kind: without this, an equality that ignored the kind would still pass
    // the table above.
    EXPECT_FALSE(InspectStep(json(R"({"type": "a"})")) == InspectStep(json(R"({"key": "a"})")));
}

TEST(InspectStep, Problems) {
    // A wait of 0.9 is refused like 0, as nothing is left once the fraction goes. Submit takes the
    // boolean true alone, not 1, and keys are matched with case.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "each step is one key object"},
        {R"({"type": "a", "key": "b"})", "each step is one key object"},
        {R"(["type"])", "each step is one key object"},
        {R"("submit")", "each step is one key object"},
        {R"({"type": {"a": "b"}})", "type needs text"},
        {R"({"dropdown": 3})", "dropdown needs text"},
        {R"({"fill": "name"})", "fill needs an object of field ids"},
        {R"({"fill": [["a", "b"]]})", "fill needs an object of field ids"},
        {R"({"wait": 0})", "wait needs milliseconds"},
        {R"({"wait": 0.9})", "wait needs milliseconds"},
        {R"({"wait": -5})", "wait needs milliseconds"},
        {R"({"wait": "100"})", "wait needs milliseconds"},
        {R"({"wait": true})", "wait needs milliseconds"},
        {R"({"submit": false})", "submit is true"},
        {R"({"submit": 1})", "submit is true"},
        {R"({"press": "enter"})", "unknown inspect step press"},
        {R"({"Type": "a"})", "unknown inspect step Type"},
    };
    for (const auto& [text, message] : cases) {
        try {
            InspectStep step(json(text));
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << text << " was accepted";
        } catch (const ExtensionPackage::Problem& p) {
            EXPECT_EQ(p.description, message) << text;
        }
    }
}

TEST(ProbeGate, SessionKeys) {
    // A level is split at colons: the first part must be exactly ext, the third is the key and
    // later parts are ignored. The second may be empty, as in ext::s2, but an empty third part
    // gives no key.
    const std::pair<std::optional<std::string>, std::optional<std::string>> levels[] = {
        {"ext:cmd:s1", "s1"},
        {"ext:cmd:s1:more:parts", "s1"},
        {"ext::s2", "s2"},
        {"ext:cmd", std::nullopt},
        {"ext:cmd:", std::nullopt},
        {"ext:cmd::x", std::nullopt},
        {"ex:cmd:s1", std::nullopt},
        {"EXT:cmd:s1", std::nullopt},
        {"root", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [level, key] : levels) EXPECT_EQ(ProbeGate::sessionKey(level), key) << level.value_or("<none>");

    // Only the extform and extdetail types carry a key, and it must be text. Unlike in a level,
    // empty text is returned as a key here.
    const std::pair<const char*, std::optional<std::string>> pages[] = {
        {R"({"type": "extform", "session": "s1"})", "s1"},
        {R"({"type": "extdetail", "session": ""})", ""},
        {R"({"type": "form", "session": "s1"})", std::nullopt},
        {R"({"type": "extform", "session": 1})", std::nullopt},
        {R"({"type": "extform"})", std::nullopt},
        {R"(["extform"])", std::nullopt},
    };
    for (const auto& [text, key] : pages) {
        Value page = json(text);
        EXPECT_EQ(ProbeGate::sessionKey(&page), key) << text;
    }
    // The cast selects the overload that takes a page.
    EXPECT_EQ(ProbeGate::sessionKey(static_cast<const Value*>(nullptr)), std::nullopt);
    EXPECT_EQ(ProbeGate::nativeOps().size(), 8u);
    EXPECT_EQ(ProbeGate::listOps().count("press"), 0u);
}

TEST(ProbeGate, Allows) {
    Value page = json(R"({"type": "extform", "session": "page-session"})");
    // Both sessions are in the set, so the checks below show which source is used. With false the
    // level decides: s2 is refused although the page's session would pass. With true the page
    // decides, and a missing page is refused even though the level names s1.
    const std::set<std::string> sessions = {"s1", "page-session"};
    EXPECT_TRUE(ProbeGate::allows(false, "ext:cmd:s1", &page, sessions));
    EXPECT_TRUE(ProbeGate::allows(true, "ext:cmd:other", &page, sessions));   // the page decides
    EXPECT_FALSE(ProbeGate::allows(true, "ext:cmd:s1", nullptr, sessions));   // a page without a session
    EXPECT_FALSE(ProbeGate::allows(false, "ext:cmd:s2", &page, sessions));
    EXPECT_FALSE(ProbeGate::allows(false, "ext:cmd:S1", &page, sessions));    // exact comparison
    EXPECT_FALSE(ProbeGate::allows(false, std::nullopt, nullptr, sessions));
    EXPECT_FALSE(ProbeGate::allows(false, "ext:cmd:s1", &page, {}));
}
