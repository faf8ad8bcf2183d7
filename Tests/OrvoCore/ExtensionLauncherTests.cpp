/*
 * Pins down how an extension's item tree becomes launcher sections, rows, actions, details and
 * icons, and how icon names become symbol names. Inputs are JSON literals, and many results are
 * compared as whole values, so an extra or missing key fails as surely as a wrong one. Input of
 * the wrong type is expected to fall back to a default or drop a key, not to throw.
 */
#include "OrvoCore/ExtensionLauncher.hpp"

#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>
#include <vector>

using namespace OrvoCore;
using Platform::Json::Value;

namespace {

Value json(std::string_view text) { return Platform::Json::parse(text); }

}  // namespace

TEST(ExtensionLauncherMapping, TreesWithoutUsableSectionsGiveNoSections) {
    // A list counts only when its elements are all objects: the 3 in the third tree voids a
    // section that would be usable alone. In the last tree each section fails by itself.
    const char* trees[] = {
        R"({})",
        R"({"sections": {"items": []}})",
        R"({"sections": [{"items": [{"title": "a"}]}, 3]})",  // one element is not an object
        R"({"sections": null})",
        R"([])",
        R"({"sections": [{"items": []}, {"title": "t"}, {"items": [{"title": "a"}, "b"]}]})",
    };
    for (const char* tree : trees) EXPECT_EQ(ExtensionLauncherMapping::items(json(tree), "s"), json(R"({"sections": []})")) << tree;
}

// A row id joins extrow, the session and the item's own text id, or its index when it has none:
// the item with id 7 sits at index 1 and becomes extrow:s1:1.
TEST(ExtensionLauncherMapping, SectionsAndRowIds) {
    Value tree = json(R"({"sections": [
        {"title": "First", "subtitle": "one", "items": [{"title": "a"}, {"title": "b", "id": 7}]},
        {"items": []},
        {"title": 5, "items": [{"id": "mine"}, {"id": ""}]}
    ]})");
    Value out = ExtensionLauncherMapping::items(tree, "s1");
    ASSERT_EQ(out.size(), 1u);
    // Both sections are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(out["sections"].size(), 2u);

    const Value& first = out["sections"][0];
    EXPECT_EQ(first["title"], "First");
    EXPECT_EQ(first["subtitle"], "one");
    EXPECT_EQ(first["items"][0]["id"], "extrow:s1:0");
    EXPECT_EQ(first["items"][1]["id"], "extrow:s1:1");  // a numeric id counts as none

    const Value& second = out["sections"][1];  // the empty section is left out
    EXPECT_EQ(second["title"], "");
    EXPECT_EQ(second["subtitle"], "");
    EXPECT_EQ(second["items"][0]["id"], "extrow:s1:mine");
    EXPECT_EQ(second["items"][1]["id"], "extrow:s1:");  // empty text is still the item's id
}

TEST(ExtensionLauncherMapping, RowCarriesTheItem) {
    Value item = json(R"({"id": "x", "title": "Title", "subtitle": 3, "accessories": [{"text": "a/b"}], "n": 1.5})");
    Value row = ExtensionLauncherMapping::row(item, "sess", 4);
    Value expected = json(R"({"id": "extrow:sess:x", "title": "Title", "subtitle": "", "kind": "",
        "actions": [{"id": "extaction:0", "title": "Open"}]})");
    expected["ext"] = item;
    // Copied from the result so that the whole-row comparison covers the other keys; the payload
    // is then parsed and compared by value.
    expected["payload"] = row["payload"];
    EXPECT_EQ(row, expected);
    EXPECT_EQ(Platform::Json::parse(row["payload"].get<std::string>()), item);
    // No text in the item holds a space, so one found here could come only from padded output.
    EXPECT_EQ(row["payload"].get<std::string>().find(' '), std::string::npos);

    // An item that cannot be written as JSON keeps everything but its payload.
    Value broken = json(R"({"title": "t"})");
    // C3 opens a two-byte UTF-8 sequence and 28 cannot continue it. nlohmann's dump throws on such
    // text by default, and the row has to survive that.
    broken["bad"] = std::string("\xC3\x28");
    Value brokenRow = ExtensionLauncherMapping::row(broken, "s", 0);
    EXPECT_EQ(brokenRow["payload"], "");
    EXPECT_EQ(brokenRow["title"], "t");
}

TEST(ExtensionLauncherMapping, FirstActionTitle) {
    struct Case {
        const char* actions;
        const char* title;
    };
    // Open is the fallback when the first section's first action yields no text title. An empty
    // title is still text and is kept, while one stray element voids the list it sits in.
    const Case cases[] = {
        {R"(null)", "Open"},
        {R"({"sections": [{"actions": [{"title": "Copy"}, {"title": "Paste"}]}]})", "Copy"},
        {R"({"sections": [{"actions": [{"title": ""}]}]})", ""},
        {R"({"sections": [{"actions": []}, {"actions": [{"title": "Later"}]}]})", "Open"},  // only the first section
        {R"({"sections": []})", "Open"},
        {R"({"sections": [{"actions": [{"title": 1}]}]})", "Open"},
        {R"({"sections": [{"actions": [{"title": "A"}, 2]}]})", "Open"},  // not a list of objects
        {R"({"sections": [{"actions": [{"title": "A"}]}, "x"]})", "Open"},
        {R"([{"title": "A"}])", "Open"},
    };
    for (const auto& c : cases) {
        Value item = Value::object();
        item["actions"] = json(c.actions);
        Value row = ExtensionLauncherMapping::row(item, "s", 0);
        EXPECT_EQ(row["actions"], (Value::array({Value{{"id", "extaction:0"}, {"title", c.title}}}))) << c.actions;
    }
}

TEST(ExtensionLauncherMapping, Detail) {
    struct Case {
        const char* detail;
        const char* expected;  // nullptr: no "detail"
    };
    // Markdown text is what makes a detail; metadata alone gives none. Metadata is carried only as
    // a non-empty list of objects, so the stray 1 drops the list but keeps the markdown.
    const Case cases[] = {
        {R"({"markdown": "# Hi", "metadata": []})", R"({"markdown": "# Hi", "mono": false})"},
        {R"({"markdown": "m", "metadata": [{"title": "k"}]})", R"({"markdown": "m", "mono": false, "metadata": [{"title": "k"}]})"},
        {R"({"markdown": "m", "metadata": [{"title": "k"}, 1]})", R"({"markdown": "m", "mono": false})"},
        {R"({"metadata": [{"title": "k"}]})", nullptr},
        {R"({"markdown": 1})", nullptr},
        {R"("text")", nullptr},
    };
    for (const auto& c : cases) {
        Value item = Value::object();
        item["detail"] = json(c.detail);
        Value row = ExtensionLauncherMapping::row(item, "s", 0);
        if (c.expected) EXPECT_EQ(row["detail"], json(c.expected)) << c.detail;
        else EXPECT_FALSE(row.contains("detail")) << c.detail;
    }
    // A plain string gives no icon key, while an empty object gives the question mark.
    EXPECT_FALSE(ExtensionLauncherMapping::row(json(R"({"icon": "star"})"), "s", 0).contains("icon"));
}

TEST(ExtensionLauncherMapping, LauncherIconForms) {
    struct Case {
        const char* icon;
        const char* expected;
    };
    // Text wins over sf, and sf over file. A path ending in .app takes the app link unless appIcon
    // is false, and appIcon true sends other paths there; the number 1 is not a boolean and
    // changes nothing. The app link turns / into %2F and . into %2E but leaves é alone, while the
    // file link keeps / and . and writes é as %C3%A9.
    const Case cases[] = {
        {R"({"text": "🚀", "sf": "star-16"})", R"({"emoji": "🚀"})"},
        {R"({"sf": "star-16", "tint": 3})", R"({"sf": "star", "raycast": "star-16", "tint": ""})"},
        {R"({"sf": "cog", "tint": "#ff0000", "file": "/x"})", R"({"sf": "gearshape", "raycast": "cog", "tint": "#ff0000"})"},
        {R"({"file": "/Applications/Mail.app"})", R"({"url": "orvo://icon/app?path=%2FApplications%2FMail%2Eapp", "mask": ""})"},
        {R"({"file": "/opt/Café tool", "appIcon": true, "mask": "circle"})",
         R"({"url": "orvo://icon/app?path=%2Fopt%2FCafé%20tool", "mask": "circle"})"},
        {R"({"file": "/opt/tool", "appIcon": 1})", R"({"url": "orvo://icon/file?path=/opt/tool", "mask": ""})"},
        {R"({"file": "/x/Mail.APP", "appIcon": false})", R"({"url": "orvo://icon/file?path=/x/Mail.APP", "mask": ""})"},
        {R"({"file": "/a b/icon.png"})", R"({"url": "orvo://icon/file?path=/a%20b/icon.png", "mask": ""})"},
        // "&", "=" and "+" are encoded so the "path" item reads back whole.
        {R"({"file": "/R&D/a=b+c/50%#1é~!$'()*,;:@?.png"})",
         R"({"url": "orvo://icon/file?path=/R%26D/a%3Db%2Bc/50%25%231%C3%A9~!$'()*,;:@?.png", "mask": ""})"},
        {R"({"url": "https://x/i.png?a=1&b", "mask": "roundedRectangle"})", R"({"url": "https://x/i.png?a=1&b", "mask": "roundedRectangle"})"},
        {R"({"url": "u", "tint": "red"})", R"({"url": "u", "mask": ""})"},
        {R"({})", R"({"sf": "questionmark"})"},
        {R"({"text": 1, "sf": null, "file": [], "url": false})", R"({"sf": "questionmark"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionLauncherMapping::launcherIcon(json(c.icon)), json(c.expected)) << c.icon;

    // A row takes its icon from the same rules.
    EXPECT_EQ(ExtensionLauncherMapping::row(json(R"({"icon": {}})"), "s", 0)["icon"], json(R"({"sf": "questionmark"})"));
}

TEST(RaycastIcons, SymbolNames) {
    // A name with no rule of its own just loses -16, as foo-16 does. number-07-16 also loses its
    // leading zero and gives 7.circle; circles stop at 50, so 51 falls back to number.
    const std::pair<const char*, const char*> cases[] = {
        {"airplane-16", "airplane"},
        {"airplane", "airplane"},
        {"cog", "gearshape"},
        {"cog-16", "gearshape"},
        {"gearshape", "gearshape"},  // already a symbol name
        {"foo-16", "foo"},
        {"foo", "foo"},
        {"", ""},
        {"-16", ""},
        {"number-00-16", "0.circle"},
        {"number-07-16", "7.circle"},
        {"number-50-16", "50.circle"},
        {"number-51-16", "number"},
        {"number-99", "number"},
        {"arrow-down-circle-filled-16", "arrow.down.circle.fill"},
        {"exclamationmark-2-16", "exclamationmark.2"},
        {"x-mark-circle-filled-16", "xmark.circle.fill"},
        {"text-cursor", "text.cursor"},
        {"add-person-16", "person"},
        {"wrench-screwdriver", "wrench.and.screwdriver"},
        {"Cog-16", "Cog"},  // names are matched with case
    };
    for (const auto& [name, symbol] : cases) EXPECT_EQ(RaycastIcons::sfSymbol(name), symbol) << name;
}

TEST(RaycastIcons, TableIsCompleteAndSafeOnFirstUse) {
    std::vector<std::thread> threads;
    // Sized before the threads start: each one writes its own element through a reference, so the
    // vector must not grow and no lock is needed.
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = RaycastIcons::sfSymbol("moon-up-16"); });
    }
    // Joining makes the writes visible to the reads below, and destroying a joinable thread would
    // end the program.
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, "moonrise");

    const auto& table = RaycastIcons::exact();
    // Adding or removing an entry means changing this count too.
    EXPECT_EQ(table.size(), 459u);
    for (const auto& [key, symbol] : table) {
        EXPECT_TRUE(key.ends_with("-16")) << key;
        EXPECT_FALSE(symbol.empty()) << key;
        EXPECT_EQ(symbol.find('-'), std::string::npos) << key;
    }
}
