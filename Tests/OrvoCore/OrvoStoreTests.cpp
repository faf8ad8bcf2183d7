/*
 * Checks the store client's pure parts: reading the store's answers, building its addresses,
 * saving published records, choosing package files, and deriving an author, a title and an app
 * definition from text. A bad answer must surface as a Problem that holds both a message and the
 * status, whatever the body contains. Address tests replace the process-wide environment reader
 * with one that reads a global variable, and a fixture puts the old reader back afterwards. The
 * remaining tests are tables of input and exact result, each row standing for one rule.
 */
#include "OrvoCore/OrvoStore.hpp"

#include "OrvoCore/InstallLink.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace OrvoStore = OrvoCore::OrvoStore;
using OrvoStore::Info;
using OrvoStore::Kind;
using OrvoStore::Problem;
using Platform::Json::Value;

namespace {

// Meets every requirement with no optional key. It serves as the smallest accepted item and,
// paired with a 404, as proof that the status outweighs a good body.
const char* const validItem = R"({"id":"abc123def4","kind":"app","name":"Mail","version":3,"url":"https://cdn.example/x"})";

// Runs parse and gives the problem it throws (or none when it returns).
std::optional<Problem> problemOf(std::string_view body, int status) {
    // Only Problem is caught. An exception of another type leaves this helper and fails the
    // calling test, so parse is held to a single error type.
    try {
        OrvoStore::parse(body, status);
    } catch (const Problem& p) {
        return p;
    }
    return std::nullopt;
}

TEST(OrvoStoreParse, AcceptsAValidItemInA2xxAnswer) {
    // Any key that parse does not know, such as "extra", is ignored. A command needs a name and a
    // title, while its mode may be missing.
    Info info = OrvoStore::parse(R"({"id":"abc123def4","kind":"extension","name":"Snip","description":"d",
        "author":"Ann","version":7,"size":1024,"sha256":"ab","url":"https://cdn.example/p","token":"t",
        "commands":[{"name":"search","title":"Search"},{"name":"go","title":"Go","mode":"view"}],
        "extra":{"ignored":true}})",
                                 201);
    EXPECT_EQ(info.id, "abc123def4");
    EXPECT_EQ(info.kind, Kind::extension);
    EXPECT_EQ(info.version, 7);
    EXPECT_EQ(info.size, 1024);
    // Both assertions guard the accesses below: the first the dereference, the second the index 1.
    ASSERT_TRUE(info.commands);
    ASSERT_EQ(info.commands->size(), 2u);
    EXPECT_EQ((*info.commands)[1], (Info::Command{"go", "Go", "view"}));
    EXPECT_EQ(info.token, "t");

    Info minimal = OrvoStore::parse(validItem, 200);
    EXPECT_EQ(minimal.name, "Mail");
    // Each optional converts to true when it holds a value, so one that is set by mistake fails
    // the whole check.
    EXPECT_FALSE(minimal.description || minimal.author || minimal.size || minimal.sha256 || minimal.commands ||
                 minimal.token);
    // Optional keys holding null count as missing; a whole-number version written 3.0 is 3.
    Info nulls = OrvoStore::parse(
        R"({"id":"abc123def4","kind":"app","name":"M","version":3.0,"url":"u","author":null,"commands":null})", 200);
    EXPECT_EQ(nulls.version, 3);
    EXPECT_FALSE(nulls.author || nulls.commands);
}

TEST(OrvoStoreParse, ProblemsCarryTheStoreTextOrTheStatusSentence) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string message;
    };
    const std::string generic200 = "The Orvo Store answered 200.";
    // Two rules decide the message. An "error" member that is a non-blank string is used as it
    // stands, even with status 200 when the item is invalid. In all other cases the sentence with
    // the status number is used, so HTML, arrays, blank texts and invalid UTF-8 end up there. The
    // rows with status 200 each break one requirement of an item.
    const Case cases[] = {
        {"nine-character id", R"({"id":"abc123def","kind":"app","name":"M","version":1,"url":"u"})", 200, generic200},
        {"upper-case id", R"({"id":"ABC123def4","kind":"app","name":"M","version":1,"url":"u"})", 200, generic200},
        {"bad id with an error text",
         R"({"id":"abc","kind":"app","name":"M","version":1,"url":"u","error":"Item withdrawn"})", 200,
         "Item withdrawn"},
        {"404 with an error text", R"({"error":"No such item"})", 404, "No such item"},
        {"500 with HTML", "<html><body>Oops</body></html>", 500, "The Orvo Store answered 500."},
        {"valid item with a 404 status", validItem, 404, "The Orvo Store answered 404."},
        {"error that is not a text", R"({"error":{"code":1}})", 403, "The Orvo Store answered 403."},
        {"error null", R"({"error":null})", 410, "The Orvo Store answered 410."},
        {"empty error text", R"({"error":""})", 404, "The Orvo Store answered 404."},
        {"blank error text", R"({"error":" \n"})", 503, "The Orvo Store answered 503."},
        {"top-level array", R"([{"error":"x"}])", 400, "The Orvo Store answered 400."},
        {"missing version", R"({"id":"abc123def4","kind":"app","name":"M","url":"u"})", 200, generic200},
        {"unknown kind", R"({"id":"abc123def4","kind":"theme","name":"M","version":1,"url":"u"})", 200, generic200},
        {"kind in capitals", R"({"id":"abc123def4","kind":"App","name":"M","version":1,"url":"u"})", 200, generic200},
        {"fractional version", R"({"id":"abc123def4","kind":"app","name":"M","version":1.5,"url":"u"})", 200,
         generic200},
        {"boolean version", R"({"id":"abc123def4","kind":"app","name":"M","version":true,"url":"u"})", 200, generic200},
        {"optional of the wrong kind", R"({"id":"abc123def4","kind":"app","name":"M","version":1,"url":"u","size":"9"})",
         200, generic200},
        {"one bad command",
         R"({"id":"abc123def4","kind":"app","name":"M","version":1,"url":"u","commands":[{"name":"a","title":"A"},{"name":"b"}]})",
         200, generic200},
        {"missing url", R"({"id":"abc123def4","kind":"app","name":"M","version":1})", 299,
         "The Orvo Store answered 299."},
        {"empty body", "", 204, "The Orvo Store answered 204."},
        {"not UTF-8", "{\"error\":\"\xFF\"}", 500, "The Orvo Store answered 500."},
        {"negative status", "", -1, "The Orvo Store answered -1."},
    };
    for (const auto& c : cases) {
        auto problem = problemOf(c.body, c.status);
        // Stops the test before the optional is dereferenced when parse accepted a body it should
        // refuse.
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(*problem, Problem(c.message, c.status)) << c.what;
        // what() must give the same text as the message member, so code that catches
        // std::exception shows the same sentence.
        EXPECT_STREQ(problem->what(), c.message.c_str()) << c.what;
    }
}

TEST(OrvoStoreParse, DeepBodiesAreRefusedNotCrashed) {
    // A parser that calls itself once per bracket could run out of stack at this depth. The body
    // has to end in the ordinary Problem instead.
    std::string deep(100000, '[');
    auto problem = problemOf(deep, 200);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, "The Orvo Store answered 200.");
}

// An id is exactly ten lower-case ASCII letters or digits. Several bad ids are also ten bytes
// long, such as the one ending in a newline and the one starting with a two-byte letter, so
// checking the length alone would let them through.
TEST(OrvoStore, Valid) {
    EXPECT_TRUE(OrvoStore::valid("abc123def4"));
    EXPECT_TRUE(OrvoStore::valid("0000000000"));
    for (const char* bad : {"", "abc123def", "abc123def45", "ABC123DEF4", "abc-23def4", "abc123def\n", "abc 23def4",
                            "\xC3\xA9" "bc123def"}) {
        EXPECT_FALSE(OrvoStore::valid(bad)) << bad;
    }
    EXPECT_EQ(OrvoStore::tokenAccount("abc123def4"), "store.abc123def4");
}

// ------------------------------------------------------------------------- addresses
std::optional<std::string> storeURL;
// Answers for one variable and reports every other name as unset, so the real environment of the
// machine cannot influence a test.
std::optional<std::string> fakeEnvironment(std::string_view name) {
    return name == "ORVO_STORE_URL" ? storeURL : std::nullopt;
}

// The environment reader is shared by the whole process, so each test installs the fake one and
// must restore what was there.
class OrvoStoreAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the address left by an earlier test, since storeURL is a global.
        storeURL.reset();
        // The setter returns the reader it replaces, which TearDown needs.
        previous_ = OrvoStore::setEnvironmentReader(&fakeEnvironment);
    }
    void TearDown() override { OrvoStore::setEnvironmentReader(previous_); }
    OrvoStore::EnvironmentReader previous_ = nullptr;
};

TEST_F(OrvoStoreAddresses, AreBuiltOnTheSiteWithSingleSlashes) {
    // This base has a path and no final slash, while the one below ends in a slash. Both must be
    // joined to the rest with exactly one slash.
    storeURL = "http://127.0.0.1:8080/base";
    EXPECT_EQ(OrvoStore::site().text(), "http://127.0.0.1:8080/base");
    EXPECT_EQ(OrvoStore::api().text(), "http://127.0.0.1:8080/base/api/store");
    EXPECT_EQ(OrvoStore::page("abc123def4").text(), "http://127.0.0.1:8080/base/store/abc123def4/");
    EXPECT_EQ(OrvoStore::info("abc123def4").text(), "http://127.0.0.1:8080/base/api/store/abc123def4");
    EXPECT_EQ(OrvoStore::package("abc123def4").text(), "http://127.0.0.1:8080/base/api/store/abc123def4/package");

    storeURL = "https://store.example/";
    EXPECT_EQ(OrvoStore::api().text(), "https://store.example/api/store");
    EXPECT_EQ(OrvoStore::page("abc123def4").text(), "https://store.example/store/abc123def4/");
    // An id is one path segment: characters an address reserves are encoded.
    EXPECT_EQ(OrvoStore::info("a?b#c").text(), "https://store.example/api/store/a%3Fb%23c");
}

TEST_F(OrvoStoreAddresses, EnvironmentIsReadAtEveryCallAndOnlyAUsableAddressCounts) {
    // The expected default is taken from InstallLink rather than written out, which ties the two
    // sites together.
    const std::string product = OrvoCore::InstallLink::site().text();
    EXPECT_EQ(OrvoStore::site().text(), product);
    for (const char* unusable : {"", "store", "/api", "localhost:3000", "file:///tmp/store", "https:///x",
                                 "http://[bad/"}) {
        storeURL = unusable;
        EXPECT_EQ(OrvoStore::site().text(), product) << unusable;
    }
    // The scheme is recognised in any case, yet the address is returned as it was typed, not
    // normalised.
    storeURL = "HTTP://Store.Example:9000";
    EXPECT_EQ(OrvoStore::site().text(), "HTTP://Store.Example:9000");
    // No restart or reset call is needed between changes, so site must not keep an earlier answer.
    storeURL.reset();
    EXPECT_EQ(OrvoStore::site().text(), product);
    // Adding "store/" directly relies on the product address ending in a slash.
    EXPECT_EQ(OrvoStore::page("abc123def4").text(), product + "store/abc123def4/");
}

TEST_F(OrvoStoreAddresses, PublishedRecordsPointAtTheirPageAndRoundTrip) {
    storeURL = "https://store.example/";
    // The fraction .25 is exact in binary, so the date can pass through its text form and still
    // compare equal.
    OrvoStore::Published item("abc123def4", Kind::extension, "/Users/me/ext", "Snip", 4,
                              Platform::Date{1700000000.25});
    // The record holds no address of its own in the constructor call; the page follows from the id
    // and the current site.
    EXPECT_EQ(item.url().text(), "https://store.example/store/abc123def4/");
    EXPECT_EQ(OrvoStore::Published::fromJSON(item.toJSON()), item);
    EXPECT_EQ(item.toJSONValue()["updatedAt"], "2023-11-14T22:13:20.25Z");
    EXPECT_EQ(item.toJSONValue()["kind"], "extension");

    // Starts from a good record and removes one key, so the missing key is the only possible cause
    // of the error.
    Value missing = item.toJSONValue();
    missing.erase("local");
    EXPECT_THROW(OrvoStore::Published::fromJSONValue(missing), Platform::Json::DecodeError);
    Value badDate = item.toJSONValue();
    // A number is refused even though it is the same moment in seconds: dates must be ISO 8601
    // text.
    badDate["updatedAt"] = 1700000000;
    EXPECT_THROW(OrvoStore::Published::fromJSONValue(badDate), Platform::Json::DecodeError);
}

// ---------------------------------------------------------------------------- includes
TEST(OrvoStore, IncludesLeavesOutToolFoldersCommandBundlesAndFinderFiles) {
    const std::vector<std::string> commands = {"search", "open"};
    struct Case {
        const char* path;
        bool included;
    };
    // Tool folders count only as the first path segment, compared exactly and after any leading
    // slash. So "lib/node_modules/x.js" and "Node_Modules/x.js" stay in. A command's built file is
    // left out only at the top level and only with ".js", so its source "search.ts" is kept.
    // ".DS_Store" is left out at any depth.
    const Case cases[] = {
        {"package.json", true},
        {"src/index.ts", true},
        {"node_modules/x/index.js", false},
        {"node_modules", false},
        {"/node_modules/x.js", false},
        {".git/config", false},
        {".orvo/cache", false},
        {"__MACOSX/._a", false},
        {"Node_Modules/x.js", true},
        {"lib/node_modules/x.js", true},
        {"node_modules2/x.js", true},
        {"node_modules_old/a.js", true},
        {"search.js", false},
        {"open.js", false},
        {"src/search.js", true},
        {"search.ts", true},
        {"Search.js", true},
        {".DS_Store", false},
        {"assets/icons/.DS_Store", false},
        {"assets/.DS_Store/", false},
        {"", true},
        {"/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(OrvoStore::includes(c.path, commands), c.included) << c.path;
    // A command name written decomposed on disk is the same name.
    EXPECT_FALSE(OrvoStore::includes("cafe\xCC\x81.js", {"caf\xC3\xA9"}));
}

// -------------------------------------------------------------------- author and title
TEST(OrvoStore, Author) {
    struct Case {
        std::string text;
        std::string author;
    };
    // The first line that is not empty is taken, trimmed, then cut to 40 characters. In the case
    // of 39 letters plus " b", the cut falls after the space, which therefore stays. CR, vertical
    // tab, form feed and the Unicode line marks all end a line.
    const Case cases[] = {
        {"Ann Lee", "Ann Lee"},
        {"\n\r\n  \tAnn Lee  \nsecond", "Ann Lee"},
        {"\n\n  Ann\n", "Ann"},
        {"   \nAnn", ""},  // a first line of blanks is a line
        {"\xE2\x80\xA8\xC2\x85\x0B\x0C" "Bo\xE2\x80\xA9" "x", "Bo"},
        {std::string(50, 'a'), std::string(40, 'a')},
        {std::string(39, 'a') + " b", std::string(39, 'a') + " "},  // nothing is trimmed after the cut
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OrvoStore::author(c.text), c.author) << c.text;
    // Cut by user-perceived characters: a flag is one.
    std::string flags;
    // One flag is two code points of four bytes each, so 45 flags take 360 bytes and the cut to 40
    // flags leaves 320. Counting bytes or code points would give a shorter result.
    for (int i = 0; i < 45; ++i) flags += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    EXPECT_EQ(OrvoStore::author(flags), flags.substr(0, 40 * 8));
}

TEST(OrvoStore, Title) {
    struct Case {
        std::optional<std::string> html;
        std::optional<std::string> title;
    };
    // The tag matches in any case and may carry attributes. Only "&amp;" is decoded, and only
    // once, so "&amp;amp;" becomes "&amp;" while "&lt;" stays. Each run of white space, Unicode
    // kinds included, shrinks to one space. A blank title or one with no closing tag counts as no
    // title.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"<html><head><TITLE lang=\"en\">Mail &amp; More</TiTlE></head>", "Mail & More"},
        {"<title>\n  Inbox\n   (3)  -\tMail  </title>", "Inbox (3) - Mail"},
        {"<title>A &lt;b&gt; &amp;amp; &quot;c&quot;</title>", "A &lt;b&gt; &amp; &quot;c&quot;"},
        {"<title>   \n </title>", std::nullopt},
        {"<title></title>", std::nullopt},
        {"<title>No end", std::nullopt},
        {"<title", std::nullopt},
        {"no title here", std::nullopt},
        {"<title>First</title><title>Second</title>", "First"},
        {"<titlebar>x</title>", "x"},
        {"<title>A\xE2\x80\xA8" "B\xC2\xA0" "C</title>", "A B C"},
    };
    for (const auto& c : cases) EXPECT_EQ(OrvoStore::title(c.html), c.title) << c.html.value_or("(none)");
    // A long title is cut to 60 characters, with no ellipsis added.
    EXPECT_EQ(OrvoStore::title("<title>" + std::string(70, 'x') + "</title>"), std::string(60, 'x'));
    // Bytes that are not UTF-8 never stop the reading.
    EXPECT_EQ(OrvoStore::title("<title>a\xFF" "b</title>"), "a\xEF\xBF\xBD" "b");
}

TEST(OrvoStore, DefinitionFillsOnlyWhatIsMissing) {
    const std::string html = "<title>Pad</title>";
    // The name comes from the page title when there is one. The fallback name is used only when
    // the page is absent or its title is blank, as the two checks below show.
    Value made = OrvoStore::definition("https://pad.example/", html, "Fallback");
    EXPECT_EQ(made, Value::parse(R"({"name":"Pad","start_url":"https://pad.example/",
                                     "capabilities":["notifications","badge"]})"));
    EXPECT_EQ(OrvoStore::definition("https://pad.example/", std::nullopt, "Fallback")["name"], "Fallback");
    EXPECT_EQ(OrvoStore::definition("s", "<title> </title>", "Fallback")["name"], "Fallback");

    struct Case {
        const char* what;
        const char* existing;
        const char* expected;
    };
    // The name is replaced when it is empty or not a string. The other members are filled in only
    // when their key is absent, so an explicit null for "start_url" or an empty "capabilities"
    // list survives, and unknown members are carried over.
    const Case cases[] = {
        {"empty name is replaced", R"({"name":""})",
         R"({"name":"Pad","start_url":"s","capabilities":["notifications","badge"]})"},
        {"name of another kind is replaced", R"({"name":5})",
         R"({"name":"Pad","start_url":"s","capabilities":["notifications","badge"]})"},
        {"present members stay, whatever their kind",
         R"({"name":"Mine","start_url":null,"capabilities":[],"theme_color":"#fff"})",
         R"({"name":"Mine","start_url":null,"capabilities":[],"theme_color":"#fff"})"},
        {"a value that is not an object counts as none", R"([1,2])",
         R"({"name":"Pad","start_url":"s","capabilities":["notifications","badge"]})"},
    };
    for (const auto& c : cases) {
        // Passed by pointer because an existing definition is optional; the calls above leave it
        // out.
        Value existing = Value::parse(c.existing);
        EXPECT_EQ(OrvoStore::definition("s", html, "Fallback", &existing), Value::parse(c.expected)) << c.what;
    }
}

}  // namespace
