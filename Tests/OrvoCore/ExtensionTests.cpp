/*
 * Pins down how an extension's manifest and its installed record are read from JSON, queried and
 * written back. Manifest tests build JSON text with manifestText, decode it through manifestFrom,
 * and compare fields, lookups or the re-encoded result; the preference tests also assemble
 * manifests directly from preference(). The folder tests put a package.json in a temporary folder
 * and check which kind of error each unreadable or malformed file gives. JSONValue underlies
 * preference defaults and saved values, so its rules for emptiness and equality decide the results
 * of merging preferences and finding missing ones. The record tests concentrate on optional
 * members and on dates that must survive a round trip as the identical double.
 */
#include "OrvoCore/Extension.hpp"

#include "Platform/Files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

using namespace OrvoCore;
using nlohmann::json;
namespace Json = Platform::Json;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Preference = ExtensionManifest::Preference;
using Command = ExtensionManifest::Command;
using Values = ExtensionManifest::Values;

namespace {

// A manifest that uses every field.
const char* kFullManifest = R"({
  "name": "notes",
  "title": "Notes",
  "description": "Quick notes.",
  "author": "ana",
  "owner": "acme",
  "icon": "icon.png",
  "license": "MIT",
  "categories": ["Productivity"],
  "commands": [
    {"name": "new", "title": "New Note", "subtitle": "Notes", "description": "Write one.",
     "mode": "view", "keywords": ["write"], "icon": "new.png", "interval": "10m",
     "arguments": [{"name": "text", "type": "text", "title": "Text", "placeholder": "...",
                    "required": true, "default": "hi"}],
     "preferences": [{"name": "folder", "type": "textfield", "default": "~/Notes"}],
     "platforms": ["macOS"], "unknown": 1},
    {"name": "sync", "title": "Sync", "mode": "no-view"}
  ],
  "preferences": [
    {"name": "token", "type": "password", "required": true, "title": "Token",
     "description": "API token", "default": {"a": [1, null, false]},
     "data": [{"title": "One", "value": "1"}], "label": "Use", "min": 1, "max": 2.5}
  ],
  "platforms": ["Windows", "macOS"],
  "orvo": {"mcpServers": {"files": {"title": "Files", "command": "npx", "args": ["-y", "files"]},
                          "web": {"url": "https://mcp.example.com"}},
           "linkHandler": "notes://"}
})";

// Decode errors are not caught here, so a malformed text throws into the test that called it.
ExtensionManifest manifestFrom(const std::string& text) {
    return ExtensionManifest::decode(text);
}

// A manifest with one command, with the given extra members on the manifest and on the command.
std::string manifestText(const std::string& manifestMembers = "", const std::string& commandMembers = "") {
    // Callers pass raw JSON members without a leading comma. The comma is added only for a
    // non-empty argument, because a stray one would make the JSON malformed and the cases
    // expecting a bad value would then fail to decode for the wrong reason. Passing "title":true
    // as the first argument gives {"name":"x","commands":[...],"title":true}.
    return R"({"name":"x","commands":[{"name":"c","title":"C","mode":"view")" +
           (commandMembers.empty() ? "" : "," + commandMembers) + "}]" +
           (manifestMembers.empty() ? "" : "," + manifestMembers) + "}";
}

// Builds a declaration without going through the decoder. Leaving out required keeps it absent,
// which is a different state from an explicit false, though MissingRequired expects both to count
// as not required.
Preference preference(std::string name, std::string type = "textfield", std::optional<bool> required = std::nullopt,
                      std::optional<JSONValue> defaultValue = std::nullopt) {
    Preference p;
    p.name = std::move(name);
    p.type = std::move(type);
    p.required = required;
    p.defaultValue = std::move(defaultValue);
    return p;
}

// ---------------------------------------------------------------- manifest JSON

TEST(ExtensionManifest, DecodesEveryFieldAndWritesBackWhatItKnows) {
    auto m = manifestFrom(kFullManifest);
    EXPECT_EQ(m.name, "notes");
    EXPECT_EQ(m.owner, "acme");
    ASSERT_EQ(m.commands.size(), 2u);
    const Command& first = m.commands[0];
    EXPECT_EQ(first.interval, "10m");
    ASSERT_TRUE(first.arguments);
    EXPECT_EQ((*first.arguments)[0].defaultValue, "hi");
    EXPECT_EQ((*first.arguments)[0].required, true);
    // The second command has just name, title and mode, so its lists must be absent, not present
    // and empty.
    EXPECT_FALSE(m.commands[1].keywords || m.commands[1].arguments || m.commands[1].preferences);

    ASSERT_TRUE(m.preferences);
    const Preference& token = (*m.preferences)[0];
    // The JSON gives min as the integer 1 and max as 2.5; both are read as floating-point numbers.
    EXPECT_EQ(token.min, 1.0);
    EXPECT_EQ(token.max, 2.5);
    EXPECT_EQ(token.data, (std::vector<Preference::Choice>{{"One", "1"}}));
    // The null inside the array stays as a null element. A null as the whole default is treated
    // differently and means no default, as PreferenceDefaults shows.
    EXPECT_EQ(token.defaultValue,
              JSONValue::object({{"a", JSONValue::array({JSONValue::number(1), JSONValue(), JSONValue::boolean(false)})}}));

    ASSERT_TRUE(m.orvo && m.orvo->mcpServers);
    EXPECT_EQ(m.orvo->linkHandler, "notes://");
    EXPECT_EQ(m.orvo->mcpServers->size(), 2u);
    EXPECT_EQ(m.orvo->mcpServers->at("files"),
              MCPServerConfig::Declared("Files", "npx", Strings{"-y", "files"}, std::nullopt));
    // The "web" entry declares a url and no command. Turning it into a configuration under its own
    // key and checking it must succeed, so either way of declaring a server is enough.
    EXPECT_NO_THROW(m.orvo->mcpServers->at("web").config("web").check());

    // Unknown keys are dropped; everything else survives the round trip.
    json written = m.toJson();
    EXPECT_FALSE(written.contains("license") || written.contains("categories"));
    EXPECT_FALSE(written["commands"][0].contains("unknown"));
    // nlohmann compares numbers by value across its integer and floating-point kinds, so this
    // holds whether min is written as 1 or 1.0.
    EXPECT_EQ(written["preferences"][0]["min"], 1);
    // The comparison is with the decoded manifest, not the original text, because the text also
    // holds keys that decoding drops.
    EXPECT_EQ(ExtensionManifest::decode(m.encode()), m);
}

TEST(ExtensionManifest, AbsentAndNullOptionalFields) {
    auto m = manifestFrom(R"({"name":"x","commands":[],"title":null,"preferences":null,"orvo":null})");
    EXPECT_TRUE(m.commands.empty());
    EXPECT_FALSE(m.title || m.description || m.author || m.owner || m.icon || m.preferences || m.platforms || m.orvo);
    // A member that was null in the input is left out on writing, so null and absent become the
    // same thing after one round trip.
    EXPECT_EQ(m.toJson(), json::parse(R"({"name":"x","commands":[]})"));

    auto withBlock = manifestFrom(manifestText(R"("orvo":{})"));
    ASSERT_TRUE(withBlock.orvo);
    EXPECT_FALSE(withBlock.orvo->mcpServers || withBlock.orvo->linkHandler);
    // An empty block is still a block: it is kept as present and written back as {}, unlike the
    // null block above, which disappears.
    EXPECT_EQ(withBlock.toJson()["orvo"], json::object());

    auto emptyServers = manifestFrom(manifestText(R"("orvo":{"mcpServers":{}})"));
    // An empty server map is likewise kept apart from an absent one.
    EXPECT_EQ(emptyServers.orvo->mcpServers, (std::map<std::string, MCPServerConfig::Declared>{}));
}

TEST(ExtensionManifest, OneBadValueFailsTheWholeManifest) {
    // The cases go from the outside in: the manifest needs name and a commands array, each command
    // needs name, title and mode, arguments and preferences need name and type, and a choice needs
    // a title and a text value. Optional members may be absent, but a wrong type is refused and
    // not skipped, even for one element such as the 1 in ["a",1]. The last four are an empty text,
    // an unfinished one, a byte that is not valid UTF-8, and balanced arrays nested 1000 deep.
    const std::string cases[] = {
        R"({"name":"x"})",
        R"({"name":"x","commands":null})",
        R"({"commands":[]})",
        R"({"name":5,"commands":[]})",
        R"({"name":"x","commands":{}})",
        R"(["x"])",
        R"("x")",
        R"({"name":"x","commands":[{"name":"c","title":"C"}]})",
        R"({"name":"x","commands":[{"name":"c","title":"C","mode":null}]})",
        R"({"name":"x","commands":[{"name":"c","mode":"view"}]})",
        R"({"name":"x","commands":["c"]})",
        manifestText("", R"("keywords":"notes")"),
        manifestText("", R"("keywords":["a",1])"),
        manifestText("", R"("arguments":[{"name":"a","type":"text","default":5}])"),
        manifestText("", R"("arguments":[{"name":"a","type":"text","required":"true"}])"),
        manifestText("", R"("arguments":[{"name":"a"}])"),
        manifestText("", R"("preferences":[{"name":"p"}])"),
        manifestText("", R"("platforms":"macOS")"),
        manifestText(R"("preferences":[{"name":"p","type":"t","required":1}])"),
        manifestText(R"("preferences":[{"name":"p","type":"t","min":"1"}])"),
        manifestText(R"("preferences":[{"name":"p","type":"t","max":true}])"),
        manifestText(R"("preferences":[{"name":"p","type":"t","data":[{"title":"A"}]}])"),
        manifestText(R"("preferences":[{"name":"p","type":"t","data":[{"title":"A","value":1}]}])"),
        manifestText(R"("preferences":[{"name":"p","type":"t","data":[{"title":"A","value":true}]}])"),
        manifestText(R"("preferences":{"name":"p","type":"t"})"),
        manifestText(R"("title":true)"),
        manifestText(R"("orvo":[])"),
        manifestText(R"("orvo":{"linkHandler":1})"),
        manifestText(R"("orvo":{"mcpServers":[]})"),
        manifestText(R"("orvo":{"mcpServers":{"f":"npx"}})"),
        manifestText(R"("orvo":{"mcpServers":{"f":{"args":[1]}}})"),
        "",
        "{",
        "{\"name\":\"x\xff\",\"commands\":[]}",
        std::string(1000, '[') + std::string(1000, ']'),
    };
    // Only DecodeError or a type derived from it passes, so an exception of another type escaping
    // from the decoder fails the case.
    for (const auto& text : cases) EXPECT_THROW(ExtensionManifest::decode(text), Json::DecodeError) << text;
}

TEST(ExtensionManifest, LookupsAndTitles) {
    auto m = manifestFrom(R"({"name":"x","title":"","commands":[
        {"name":"go","title":"First","mode":"view"},
        {"name":"Go","title":"Other case","mode":"view"},
        {"name":"go","title":"Second","mode":"view"}]})");
    EXPECT_EQ(m.displayTitle(), "");  // present, even when empty
    m.title.reset();
    // The name stands in for the title only when the title is absent.
    EXPECT_EQ(m.displayTitle(), "x");

    ASSERT_NE(m.command("go"), nullptr);
    // Two commands share the name "go"; the lookup returns the first in manifest order. Names are
    // matched with their case and without trimming, which is why "Go" finds another command and "
    // go" finds none.
    EXPECT_EQ(m.command("go")->title, "First");
    EXPECT_EQ(m.command("Go")->title, "Other case");
    EXPECT_EQ(m.command(" go"), nullptr);
    EXPECT_EQ(m.command(""), nullptr);
}

TEST(ExtensionManifest, RunsOnMac) {
    // An absent platform list means no restriction, while an empty list excludes the Mac. A listed
    // name must match "macOS" exactly, including case and trailing blanks.
    struct Case {
        std::optional<Strings> platforms;
        bool runs;
    } cases[] = {
        {std::nullopt, true},
        {Strings{}, false},
        {Strings{"macos"}, false},
        {Strings{"macOS "}, false},
        {Strings{"Windows", "macOS"}, true},
        {Strings{"Windows"}, false},
    };
    for (const auto& c : cases) {
        // The same list goes on a manifest and on a separate command, because each answers for its
        // own list and both must follow the same rule.
        ExtensionManifest m;
        m.platforms = c.platforms;
        Command command;
        command.platforms = c.platforms;
        EXPECT_EQ(m.runsOnMac(), c.runs);
        EXPECT_EQ(command.runsOnMac(), c.runs);
    }
}

TEST(ExtensionManifest, PreferenceDefaults) {
    // The value is spliced in as raw JSON, so callers pass JSON text: a string default needs its
    // own quotes, as in "\"\"". The result is returned by value because the manifest is local to
    // the lambda.
    auto defaultOf = [](const std::string& value) {
        auto m = manifestFrom(manifestText(R"("preferences":[{"name":"p","type":"t","default":)" + value + "}]"));
        return (*m.preferences)[0].defaultValue;
    };
    // A null default is the same as none at all, while [], 0 and "" are real defaults. Only a null
    // nested inside a container, as in {"k":null}, is kept.
    EXPECT_FALSE(defaultOf("null").has_value());
    EXPECT_EQ(defaultOf("[]"), JSONValue::array({}));
    EXPECT_EQ(defaultOf("0"), JSONValue::number(0));
    EXPECT_EQ(defaultOf("true"), JSONValue::boolean(true));
    EXPECT_EQ(defaultOf("\"\""), JSONValue::string(""));
    EXPECT_EQ(defaultOf(R"({"k":null})"), JSONValue::object({{"k", JSONValue()}}));
}

// ---------------------------------------------------------------- reading from a folder

class ExtensionManifestRead : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so no package.json is carried over from
    // one test to the next.
    void SetUp() override { folder = Platform::Files::makeTemporaryFolder("extension-read"); }
    void TearDown() override {
        // Deleting the contents needs write and search rights on the folder, so the owner's rights
        // are put back first, even when a test stopped halfway through changing them.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are flushed
    // before a read follows. Opening also truncates, so a second write replaces the earlier
    // content.
    void write(const std::string& bytes) { std::ofstream(folder / "package.json", std::ios::binary) << bytes; }
    fs::path folder;
};

TEST_F(ExtensionManifestRead, ReadsThePackageFile) {
    write(kFullManifest);
    EXPECT_EQ(ExtensionManifest::read(folder), manifestFrom(kFullManifest));
}

TEST_F(ExtensionManifestRead, PassesReadAndDecodeErrorsOn) {
    EXPECT_THROW(ExtensionManifest::read(folder), fs::filesystem_error);               // no file
    EXPECT_THROW(ExtensionManifest::read(folder / "missing"), fs::filesystem_error);   // no folder
    // Each stage puts another kind of thing under the same name and removes it before the next
    // stage, so the order of these steps matters.
    fs::create_directory(folder / "package.json");
    EXPECT_THROW(ExtensionManifest::read(folder), fs::filesystem_error);               // a folder
    fs::remove(folder / "package.json");
    // Nothing has the pipe open for writing, so an ordinary blocking open for reading would wait
    // forever and hang the test. The read has to refuse it by its kind.
    ASSERT_EQ(::mkfifo((folder / "package.json").c_str(), 0600), 0);
    EXPECT_THROW(ExtensionManifest::read(folder), fs::filesystem_error);               // never blocks on a pipe
    fs::remove(folder / "package.json");
    write("");
    // Extends the empty file to 80 MiB (80 * 1048576 = 83886080 bytes) without writing them out.
    // The test does not fix the exact limit, only that this size is beyond it.
    fs::resize_file(folder / "package.json", 80u << 20);
    // A try block is used in place of EXPECT_THROW because the error code matters here too: a
    // filesystem_error with another code must not pass.
    try {
        ExtensionManifest::read(folder);
        ADD_FAILURE() << "read a file far larger than any manifest";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    fs::remove(folder / "package.json");

    // From here the file can be read but its content is unacceptable, first for lack of commands
    // and then for being empty. The exception type changes to DecodeError, which lets a caller
    // tell an unreadable file from a malformed one.
    write("{\"name\":\"x\"}");
    EXPECT_THROW(ExtensionManifest::read(folder), Json::DecodeError);
    write("");
    EXPECT_THROW(ExtensionManifest::read(folder), Json::DecodeError);

    // An unreadable file. Permissions do not stop the superuser (CI runs as root): the read
    // runs in a child process that gives up those rights first.
    write(kFullManifest);
    // The content is written before the mode is cleared, since an ordinary user could not open the
    // file for writing afterwards.
    fs::permissions(folder / "package.json", fs::perms::none);
    // The child may run under another user id, which still needs search permission on the folder
    // to reach the file. Without it the refusal would come from the folder, and the file's own
    // mode would not be tested.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto readAsAUser = [&] {
        // The order is essential: setgroups and setgid need the superuser's rights, so setuid
        // comes last. For the superuser, setuid replaces the real, effective and saved ids, so the
        // rights cannot be regained. An ordinary user stops at the first test and changes nothing.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            std::fprintf(stderr, "cannot give up the superuser's rights\n");
            // _Exit ends the child without running destructors or exit handlers, so none of the
            // cleanup inherited from the test process happens twice.
            std::_Exit(1);
        }
        try {
            ExtensionManifest::read(folder);
            std::fprintf(stderr, "read an unreadable file\n");
        } catch (const fs::filesystem_error& error) {
            // Status 0 needs both the right error code and the path of the package file itself.
            // Each other outcome falls through to status 1, with a message on stderr saying what
            // happened.
            if (error.code() == std::errc::permission_denied && error.path1() == folder / "package.json") std::_Exit(0);
            std::fprintf(stderr, "%s\n", error.what());
        }
        std::_Exit(1);
    };
    // The lambda runs in a child process, so the loss of rights does not reach the parent, which
    // still has to delete the folder in TearDown.
    EXPECT_EXIT(readAsAUser(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- JSONValue

TEST(JSONValue, EmptyValues) {
    // Just null, "", [] and {} count as empty. Zero, false, NaN and a single blank are real
    // values, and a container holding only a null is not empty. missingRequiredPreferences gives
    // matching results: a saved 0 or false satisfies a required preference.
    struct Case {
        JSONValue value;
        bool empty;
    } cases[] = {
        {JSONValue::string(""), true},
        {JSONValue::object({}), true},
        {JSONValue::array({}), true},
        {JSONValue(), true},
        {JSONValue::string(" "), false},
        {JSONValue::number(0), false},
        {JSONValue::number(std::nan("")), false},
        {JSONValue::boolean(false), false},
        {JSONValue::array({JSONValue()}), false},
        {JSONValue::object({{"", JSONValue()}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.isEmptyValue(), c.empty) << c.value.any().dump();
}

TEST(JSONValue, FromUntypedTreesKeepsBooleansApartAndMapsTheRestToNull) {
    EXPECT_EQ(JSONValue::from(nullptr), JSONValue());
    EXPECT_EQ(JSONValue::from(json(nullptr)), JSONValue());
    EXPECT_EQ(JSONValue::from(json(true)), JSONValue::boolean(true));
    EXPECT_EQ(JSONValue::from(json(1)), JSONValue::number(1));
    // Numbers are held as doubles, so the largest 64-bit integer is rounded to 2^64. The expected
    // literal rounds to the same double, which is why they compare equal.
    EXPECT_EQ(JSONValue::from(json(std::uint64_t{18446744073709551615u})), JSONValue::number(18446744073709551615.0));
    EXPECT_EQ(JSONValue::from(json(-2.5)), JSONValue::number(-2.5));

    // Binary is a kind nlohmann can hold in memory but JSON text cannot express. It becomes null
    // in its own place, at any depth tried here, while its neighbours keep their values and
    // positions.
    json list = json::array({"a", 2, json::binary({1, 2, 3}), json::object({{"b", json::binary({})}})});
    EXPECT_EQ(JSONValue::from(list),
              JSONValue::array({JSONValue::string("a"), JSONValue::number(2), JSONValue(),
                                JSONValue::object({{"b", JSONValue()}})}));
    EXPECT_EQ(JSONValue::from(json::binary({1})), JSONValue());
}

TEST(JSONValue, AnyWritesEveryCaseAndReadsBack) {
    JSONValue value = JSONValue::object({
        {"s", JSONValue::string("x")},
        {"n", JSONValue::number(1.5)},
        {"b", JSONValue::boolean(false)},
        {"a", JSONValue::array({JSONValue(), JSONValue::number(3)})},
        {"o", JSONValue::object({})},
    });
    json tree = value.any();
    EXPECT_EQ(tree, json::parse(R"({"s":"x","n":1.5,"b":false,"a":[null,3.0],"o":{}})"));
    EXPECT_TRUE(tree["b"].is_boolean());
    EXPECT_TRUE(tree["a"][0].is_null());
    EXPECT_EQ(JSONValue::from(tree), value);
    // The text has sorted keys, and the whole number 3 is written without a fraction although it
    // is stored as a double.
    EXPECT_EQ(Json::writeCompact(value.toJson()), R"({"a":[null,3],"b":false,"n":1.5,"o":{},"s":"x"})");
    // JSON has no form for infinity, and nlohmann's own dump would write null for it. Throwing
    // keeps the value from being silently changed.
    EXPECT_THROW(Json::writeCompact(JSONValue::number(INFINITY).any()), Json::EncodeError);
}

TEST(JSONValue, Equality) {
    EXPECT_EQ(JSONValue::string("caf\xC3\xA9"), JSONValue::string("cafe\xCC\x81"));  // canonical equivalence
    EXPECT_NE(JSONValue::number(1), JSONValue::boolean(true));
    EXPECT_NE(JSONValue::number(0), JSONValue());
    EXPECT_NE(JSONValue::string(""), JSONValue());
    EXPECT_EQ(JSONValue::number(0.0), JSONValue::number(-0.0));
    // Numbers compare as IEEE doubles: NaN differs from itself, while 0.0 and -0.0 above are
    // equal. An equality check on a larger value holding a NaN cannot be relied on to succeed.
    EXPECT_NE(JSONValue::number(std::nan("")), JSONValue::number(std::nan("")));
    // Member order in an object is irrelevant, but element order in an array counts.
    EXPECT_EQ(JSONValue::from(json::parse(R"({"a":1,"b":[1,2]})")),
              JSONValue::from(json::parse(R"({"b":[1,2],"a":1})")));
    EXPECT_NE(JSONValue::from(json::parse("[1,2]")), JSONValue::from(json::parse("[2,1]")));
    EXPECT_NE(JSONValue::from(json::parse(R"({"a":1})")), JSONValue::from(json::parse(R"({"a":1,"b":1})")));
}

// ---------------------------------------------------------------- preferences

TEST(ExtensionPreferences, NothingDeclaredGivesNothing) {
    auto m = manifestFrom(manifestText());
    // A saved value whose name is not declared must not turn up in the merged result.
    Values saved{{"a", JSONValue::string("x")}};
    EXPECT_TRUE(m.allPreferences().empty());
    EXPECT_TRUE(m.allPreferences(&m.commands[0]).empty());
    EXPECT_TRUE(m.mergedPreferences(saved, &m.commands[0]).empty());
    EXPECT_TRUE(m.missingRequiredPreferences({}, &m.commands[0]).empty());
    EXPECT_TRUE(m.passwordPreferences().empty());
}

TEST(ExtensionPreferences, CommandPreferencesComeLastAndWin) {
    auto m = manifestFrom(manifestText(R"("preferences":[{"name":"limit","type":"number","default":5},
                                                         {"name":"other","type":"t"}])",
                                       R"("preferences":[{"name":"limit","type":"number","default":10}])"));
    const Command* command = m.command("c");
    auto all = m.allPreferences(command);
    // allPreferences joins the lists without removing duplicates: limit (5), other, limit (10).
    // The later entry wins only when mergedPreferences reduces them to one value per name, giving
    // 10 with the command and 5 without it.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].defaultValue, JSONValue::number(5));
    EXPECT_EQ(all[2].defaultValue, JSONValue::number(10));

    Values saved{{"stray", JSONValue::string("x")}};
    // The stray saved name is dropped, and "other", with neither a saved value nor a default,
    // still appears as null, so callers find an entry for each declared name.
    EXPECT_EQ(m.mergedPreferences(saved, command),
              (Values{{"limit", JSONValue::number(10)}, {"other", JSONValue()}}));
    EXPECT_EQ(m.mergedPreferences(saved), (Values{{"limit", JSONValue::number(5)}, {"other", JSONValue()}}));

    // A saved value wins over both defaults, whatever it is.
    for (const JSONValue& value : {JSONValue(), JSONValue::string(""), JSONValue::number(0)}) {
        EXPECT_EQ(m.mergedPreferences({{"limit", value}}, command).at("limit"), value);
    }
}

// A required preference is missing when the saved value and the default are both absent or empty.
// With saved "" and default "x", the saved text is empty, the default is not, and nothing is
// missing. This differs from mergedPreferences, which keeps a saved empty value and does not fall
// back to the default.
TEST(ExtensionPreferences, MissingRequired) {
    const JSONValue emptyText = JSONValue::string("");
    struct Case {
        const char* label;
        Preference declared;
        std::optional<JSONValue> saved;
        bool missing;
    } cases[] = {
        {"nothing saved, no default", preference("p", "t", true), std::nullopt, true},
        {"saved empty text, no default", preference("p", "t", true), emptyText, true},
        {"saved empty text, default x", preference("p", "t", true, JSONValue::string("x")), emptyText, false},
        {"saved 0", preference("p", "t", true), JSONValue::number(0), false},
        {"saved false", preference("p", "t", true), JSONValue::boolean(false), false},
        {"saved {} with default []", preference("p", "t", true, JSONValue::array({})), JSONValue::object({}), true},
        {"saved [] with default []", preference("p", "t", true, JSONValue::array({})), JSONValue::array({}), true},
        {"saved null with default []", preference("p", "t", true, JSONValue::array({})), JSONValue(), true},
        {"default 0", preference("p", "t", true, JSONValue::number(0)), std::nullopt, false},
        {"saved text", preference("p", "t", true), JSONValue::string("v"), false},
        {"required false", preference("p", "t", false), std::nullopt, false},
        {"required absent", preference("p", "t"), emptyText, false},
    };
    for (const auto& c : cases) {
        ExtensionManifest m;
        m.preferences = std::vector<Preference>{c.declared};
        Values saved;
        // Without a saved value the name stays out of the map entirely, which is a separate case
        // from saving null.
        if (c.saved) saved.emplace("p", *c.saved);
        auto missing = m.missingRequiredPreferences(saved);
        EXPECT_EQ(missing.size(), c.missing ? 1u : 0u) << c.label;
        // EXPECT_EQ does not stop the test, so the second condition keeps missing[0] from being
        // read when the size check has just failed.
        if (c.missing && !missing.empty()) {
            EXPECT_EQ(missing[0], c.declared) << c.label;
        }
    }

    // A name required by the extension and by the command is missing twice, in order.
    ExtensionManifest m;
    m.preferences = std::vector<Preference>{preference("key", "password", true), preference("opt", "t")};
    Command command;
    command.preferences = std::vector<Preference>{preference("key", "text", true)};
    auto missing = m.missingRequiredPreferences({}, &command);
    ASSERT_EQ(missing.size(), 2u);
    // The two declarations share a name, so their types show which is which: the extension's comes
    // first, then the command's. "opt" is not required and does not appear.
    EXPECT_EQ(missing[0].type, "password");
    EXPECT_EQ(missing[1].type, "text");
}

TEST(ExtensionPreferences, SavedNullBeatsTheDefault) {
    ExtensionManifest m;
    m.preferences = std::vector<Preference>{preference("a", "t", true, JSONValue::string("x"))};
    EXPECT_EQ(m.mergedPreferences({{"a", JSONValue()}}), (Values{{"a", JSONValue()}}));
    EXPECT_EQ(m.mergedPreferences({}), (Values{{"a", JSONValue::string("x")}}));
    // Names are case-sensitive, so a value saved as "A" does not belong to "a" and the default
    // applies.
    EXPECT_EQ(m.mergedPreferences({{"A", JSONValue::number(1)}}), (Values{{"a", JSONValue::string("x")}}));
}

// Names are texts: a precomposed "é" and "e" followed by a combining accent are one name.
TEST(ExtensionPreferences, NamesCompareByCanonicalEquivalence) {
    const std::string composed = "caf\xC3\xA9", decomposed = "cafe\xCC\x81";
    ExtensionManifest m;
    m.preferences = std::vector<Preference>{preference(composed, "password", true, JSONValue::number(5))};
    ExtensionManifest::Command command;
    command.preferences = std::vector<Preference>{preference(decomposed, "password", true)};
    // passwordPreferences takes no command argument and looks through the manifest's own commands,
    // so the command has to be stored there as well as passed by pointer to the other calls.
    m.commands = {command};

    // The command's declaration replaces the extension's.
    auto merged = m.mergedPreferences({}, &command);
    ASSERT_EQ(merged.size(), 1u);
    // The command's declaration has no default, so the result is null and not the extension's 5.
    // Looking at begin() keeps the check independent of which spelling serves as the key.
    EXPECT_TRUE(merged.begin()->second.isNull());
    // A value saved under either form is found under the other.
    for (const auto& savedName : {composed, decomposed}) {
        const Values saved{{savedName, JSONValue::string("x")}};
        merged = m.mergedPreferences(saved, &command);
        ASSERT_EQ(merged.size(), 1u) << savedName;
        EXPECT_EQ(merged.begin()->second, JSONValue::string("x")) << savedName;
        EXPECT_EQ(m.mergedPreferences(saved), (Values{{composed, JSONValue::string("x")}})) << savedName;
        EXPECT_TRUE(m.missingRequiredPreferences(saved, &command).empty()) << savedName;
    }
    // Each declaration is judged by its own default: the extension's has 5 and is satisfied, the
    // command's has none, so one is missing and not two.
    EXPECT_EQ(m.missingRequiredPreferences({}, &command).size(), 1u);
    EXPECT_EQ(m.passwordPreferences().size(), 1u);
}

TEST(ExtensionPreferences, PasswordNamesOverEveryCommand) {
    auto m = manifestFrom(R"({"name":"x","preferences":[{"name":"key","type":"password"},
                                                         {"name":"shout","type":"Password"}],
        "commands":[{"name":"a","title":"A","mode":"view","preferences":[{"name":"key","type":"password"}]},
                    {"name":"b","title":"B","mode":"view","preferences":[{"name":"key","type":"password"},
                                                                         {"name":"secret","type":"password"},
                                                                         {"name":"plain","type":"text"}]}]})");
    // "key" is declared three times but listed once, and "secret" is found although only the
    // second command declares it. "shout" is left out because the type must be exactly "password".
    EXPECT_EQ(m.passwordPreferences(), (std::set<std::string>{"key", "secret"}));
}

// ---------------------------------------------------------------- installed-extension records

TEST(ExtensionRecord, DecodesTheMinimalForm) {
    auto r = ExtensionRecord::decode(
        R"({"id":"ana.notes","source":"store","installedAt":"2025-03-01T09:30:00Z",)"
        R"("disabledCommands":[],"activeMenuBar":[],"store":null,"extra":1})");
    // A null store reads as absent and the unknown "extra" member is ignored, so the record equals
    // one built without either.
    EXPECT_EQ(r, ExtensionRecord("ana.notes", "store", std::nullopt, Platform::Date{1740821400}, {}, {}));
    EXPECT_FALSE(r.store || r.commandSubtitles);
    // Other zones read as the same instant.
    EXPECT_EQ(ExtensionRecord::decode(R"({"id":"a","source":"s","installedAt":"2025-03-01T10:30:00+01:00",)"
                                      R"("disabledCommands":[],"activeMenuBar":[]})")
                  .installedAt,
              Platform::Date{1740821400});
}

TEST(ExtensionRecord, RefusesIncompleteOrMistypedRecords) {
    // The base has no braces, so each case can append members and close the object itself. Both
    // command lists are required and may not be null, unlike store. The date must be a text: even
    // the correct number of seconds, 1740821400, is refused.
    const std::string base = R"("id":"a","source":"s","installedAt":"2025-03-01T09:30:00Z")";
    const std::string cases[] = {
        "{" + base + R"(,"disabledCommands":[]})",
        "{" + base + R"(,"activeMenuBar":[]})",
        "{" + base + R"(,"disabledCommands":[],"activeMenuBar":null})",
        "{" + base + R"(,"disabledCommands":[1],"activeMenuBar":[]})",
        "{" + base + R"(,"disabledCommands":[],"activeMenuBar":[],"store":{"name":"n"}})",
        "{" + base + R"(,"disabledCommands":[],"activeMenuBar":[],"store":{"author":"a","name":"n","url":5}})",
        "{" + base + R"(,"disabledCommands":[],"activeMenuBar":[],"commandSubtitles":{"c":1}})",
        "{" + base + R"(,"disabledCommands":[],"activeMenuBar":[],"commandSubtitles":[]})",
        R"({"id":"a","source":"s","installedAt":"yesterday","disabledCommands":[],"activeMenuBar":[]})",
        R"({"id":"a","source":"s","installedAt":1740821400,"disabledCommands":[],"activeMenuBar":[]})",
        R"({"source":"s","installedAt":"2025-03-01T09:30:00Z","disabledCommands":[],"activeMenuBar":[]})",
        "[]",
    };
    for (const auto& text : cases) EXPECT_THROW(ExtensionRecord::decode(text), Json::DecodeError) << text;
}

TEST(ExtensionRecord, RoundTripsToTheInstant) {
    ExtensionRecord::Store store("ana", std::nullopt, "notes", "abc123", "not a date at all", "https://x.example/n");
    ExtensionRecord r("ana.notes", "store", store, Platform::Date{1740821400.123456789}, {"sync"}, {"menu", "clock"});
    json written = r.toJson();
    EXPECT_FALSE(written.contains("commandSubtitles"));
    EXPECT_FALSE(written["store"].contains("owner"));
    // The store's updatedAt is carried as plain text, so something that is no date survives,
    // whereas installedAt must parse.
    EXPECT_EQ(written["store"]["updatedAt"], "not a date at all");
    EXPECT_EQ(ExtensionRecord::decode(r.encode()), r);

    // An empty subtitle map is a state of its own: it is written as {} and comes back present,
    // where an absent one is left out of the JSON.
    r.commandSubtitles = std::map<std::string, std::string>{};
    written = r.toJson();
    EXPECT_EQ(written["commandSubtitles"], json::object());
    auto back = ExtensionRecord::decode(r.encode());
    EXPECT_EQ(back, r);
    EXPECT_TRUE(back.commandSubtitles.has_value());

    r.commandSubtitles = std::map<std::string, std::string>{{"sync", "Every hour"}};
    r.installedAt = Platform::Date::now();
    EXPECT_EQ(ExtensionRecord::decode(r.encode()), r);

    ExtensionRecord empty("a", "local", std::nullopt, Platform::Date{0}, {}, {});
    // A whole second is written without a fraction, and the absent store and subtitles leave no
    // member behind.
    EXPECT_EQ(empty.toJson(), json::parse(R"({"id":"a","source":"local","installedAt":"1970-01-01T00:00:00Z",)"
                                          R"("disabledCommands":[],"activeMenuBar":[]})"));
    EXPECT_NE(empty, r);
}

// Every instant of the years 0 to 9999 reads back to the very same double: fractions in
// the last second of 9999, and the tiniest fractions on either side of 1970.
TEST(ExtensionRecord, RoundTripsEveryInstantItCanWrite) {
    const double lastSecond = 253402300799.0, firstInstant = -62167219200.0;
    // The list mixes both ends of the range with values that strain the fraction. The double just
    // below lastSecond + 1 would carry into the year 10000 if its fraction were rounded to too few
    // digits. As calendar time, -1e-300 lies in the last second of 1969, yet 1 - 1e-300 computed
    // in doubles is exactly 1, so ordinary arithmetic would lose the value.
    for (double seconds : {lastSecond, lastSecond + 0.5, std::nextafter(lastSecond + 1, 0.0), firstInstant,
                           firstInstant + 0.25, std::nextafter(firstInstant, 0.0), 1e-300, -1e-300, 5e-324, -5e-324,
                           1e-7, -1e-7, -0.3, 0.1, -1.1, std::nextafter(0.0, -1.0) * 1e300, 1740821400.123456789,
                           -1e-17, 1 - 1e-16, -(1 - 1e-16)}) {
        ExtensionRecord r("a", "s", std::nullopt, Platform::Date{seconds}, {}, {});
        const std::string text = r.encode();
        // The comparison is exact, with no tolerance, so a date that comes back one representable
        // step away fails. The message prints the value in hexadecimal to show such a difference.
        EXPECT_EQ(ExtensionRecord::decode(text).installedAt.secondsSince1970, seconds)
            << std::hexfloat << seconds << " written as " << text;
    }
}

TEST(ExtensionRecord, RefusesToWriteAnInstantItCannotReadBack) {
    // The finite limits are tight: 253402300800 is the double right after the largest one accepted
    // in the test above, and the last value is the double right before the first instant of year
    // 0.
    for (double seconds : {std::nan(""), double(INFINITY), -double(INFINITY), 1e15, -1e15, 253402300800.0,
                           std::nextafter(-62167219200.0, -1e15)}) {
        ExtensionRecord r("a", "s", std::nullopt, Platform::Date{seconds}, {}, {});
        // Such a record can be constructed; the refusal comes when it is encoded, before any text
        // is returned that decode could not turn back into the same instant.
        EXPECT_THROW(r.encode(), Json::EncodeError) << seconds;
    }
}

}  // namespace
