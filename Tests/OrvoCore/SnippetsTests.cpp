/*
 * Checks how placeholders in a snippet's text are filled in, and how snippets are compared and
 * turned into JSON and back. The expansion tests pass one fixed moment and name the locale and
 * zone, so the expected texts do not depend on the machine's clock or settings. Identifiers come
 * from a callback that the test supplies, which lets it check both the inserted text and how often
 * the expander asked for one. Two tests skip the shared helper to supply callbacks that return
 * pieces of placeholders.
 */
#include "OrvoCore/Snippets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvoCore;
namespace Json = Platform::Json;
namespace Expander = OrvoCore::SnippetExpander;

namespace {

const Platform::Date kMarch7Evening{1741377600};  // 2025-03-07T20:00:00Z, 2025-03-08 05:00 in Tokyo

// A callback that hands out "id-1", "id-2", ... and counts its calls.
struct Identifiers {
    // Raised before the text is built, so the first identifier is "id-1" and the count equals the
    // last number given out.
    int calls = 0;
    // The callback keeps a pointer to this object, so the object must outlive it and stay in
    // place.
    std::function<std::string()> callback() {
        return [this] { return "id-" + std::to_string(++calls); };
    }
};

// The counter is passed by reference, so numbering carries on when a test expands several texts
// with the same object.
std::string expand(std::string_view text, Identifiers& ids, std::optional<std::string> clipboard = std::nullopt,
                   std::string_view locale = "en_US", std::string_view zone = "UTC") {
    return Expander::expand(text, clipboard, kMarch7Evening, locale, zone, ids.callback());
}

TEST(SnippetExpander, TextWithoutPlaceholdersIsUnchanged) {
    Identifiers ids;
    // Names match by exact case, without inner spaces, and need the closing brace. A clipboard is
    // supplied so that "{CLIPBOARD}" staying as it is cannot be put down to a missing one.
    for (std::string text : {"", "plain text", "{clipboard", "{UUID} {Date} {Time} {DateTime} {CLIPBOARD}",
                             "{ uuid}", "{{uuid"}) {
        EXPECT_EQ(expand(text, ids, "clip"), text);
    }
    EXPECT_EQ(ids.calls, 0);
}

TEST(SnippetExpander, DatesAndTimesFollowLocaleAndZone) {
    Identifiers ids;
    EXPECT_EQ(expand("{date}", ids), "Mar 7, 2025");
    EXPECT_EQ(expand("{date}", ids, std::nullopt, "en_US", "Asia/Tokyo"), "Mar 8, 2025");
    EXPECT_EQ(expand("{date}", ids, std::nullopt, "en-US", "Asia/Tokyo"), "Mar 8, 2025");
    EXPECT_EQ(expand("{date}", ids, std::nullopt, "en_US", "No/Such_Zone"), "Mar 7, 2025");  // read as UTC
    // Only a difference is required, which keeps the test free of the exact German wording.
    EXPECT_NE(expand("{date}", ids, std::nullopt, "de_DE"), expand("{date}", ids));

    for (const char* locale : {"en_US", "de_DE", "ja_JP"}) {
        std::string date = expand("{date}", ids, std::nullopt, locale);
        std::string time = expand("{time}", ids, std::nullopt, locale);
        std::string both = expand("{datetime}", ids, std::nullopt, locale);
        EXPECT_FALSE(date.empty() || time.empty()) << locale;
        EXPECT_NE(both.find(date), std::string::npos) << locale << ": " << both;
        EXPECT_NE(both.find(time), std::string::npos) << locale << ": " << both;
        // Guards against "{date}" using the combined style, which would still pass the two checks
        // above.
        EXPECT_EQ(date.find(time), std::string::npos) << locale;
        // Each kind is formatted once: every occurrence reads the same, and each keeps its own style.
        EXPECT_EQ(expand("{time}|{date}|{datetime}|{time}", ids, std::nullopt, locale),
                  time + "|" + date + "|" + both + "|" + time);
    }
    EXPECT_NE(expand("{time}", ids, std::nullopt, "en_US", "UTC"),
              expand("{time}", ids, std::nullopt, "en_US", "Asia/Tokyo"));
    EXPECT_EQ(ids.calls, 0);
}

TEST(SnippetExpander, IdentifiersAndClipboard) {
    // The search takes the complete "{uuid}" inside "{uuid{uuid}}", leaving "{uuid" + "id-1" +
    // "}". Clipboard text must go in after dates and identifiers, or the "{uuid} {date}" it
    // carries would be expanded.
    struct Case {
        std::string text;
        std::optional<std::string> clipboard;
        std::string expanded;
        int calls;
    } cases[] = {
        {"{date} {uuid}-{uuid}", std::nullopt, "Mar 7, 2025 id-1-id-2", 2},
        {"[{clipboard}]", std::nullopt, "[]", 0},
        {"[{clipboard}]", "copied", "[copied]", 0},
        {"{clipboard}{clipboard}", "a", "aa", 0},
        // Text brought in by a later step is never expanded.
        {"{clipboard} {uuid}", "{uuid} {date}", "{uuid} {date} id-1", 1},
        {"{{uuid}}", std::nullopt, "{id-1}", 1},
        {"{uuid{uuid}}", std::nullopt, "{uuidid-1}", 1},
    };
    for (const auto& c : cases) {
        // A fresh counter for each case restarts the numbering at "id-1".
        Identifiers ids;
        EXPECT_EQ(expand(c.text, ids, c.clipboard), c.expanded) << c.text;
        EXPECT_EQ(ids.calls, c.calls) << c.text;
    }
}

TEST(SnippetExpander, PlaceholderRebuiltAcrossAnIdentifierIsExpandedToo) {
    // An identifier ending in "{uu" joins the "id}" after it into a new placeholder, which
    // is replaced in its turn, as a search from the start of the text finds it.
    int calls = 0;
    auto joining = [&] { return ++calls == 1 ? std::string("{uu") : std::string("X"); };
    EXPECT_EQ(Expander::expand("{uuid}id}", std::nullopt, kMarch7Evening, "en_US", "UTC", joining), "X");
    EXPECT_EQ(calls, 2);
}

TEST(SnippetExpander, IdentifierHoldingThePlaceholderCannotLoopForever) {
    int calls = 0;
    // Returning the placeholder itself would trap a search that starts over from the beginning of
    // the text. Two placeholders must cost exactly two calls.
    auto echo = [&] {
        ++calls;
        return std::string("{uuid}");
    };
    EXPECT_EQ(Expander::expand("a {uuid} b {uuid}", std::nullopt, kMarch7Evening, "en_US", "UTC", echo),
              "a {uuid} b {uuid}");
    EXPECT_EQ(calls, 2);
}

TEST(Snippet, JsonFormAndEquality) {
    Snippet snippet("s1", "Sign-off", "sig", "Best,\n{clipboard}");
    EXPECT_EQ(Snippet::fromJSON(snippet.toJSON()), snippet);
    // Key order does not matter, and the unknown "extra" is ignored.
    EXPECT_EQ(Snippet::fromJSON(R"({"text":"t","keyword":"k","title":"T","id":"x","extra":[1]})"),
              Snippet("x", "T", "k", "t"));
    // A single é and an e followed by a combining accent count as equal, so equality is not a
    // plain byte comparison. A trailing space still makes a difference.
    EXPECT_EQ(Snippet("x", "Caf\u00E9", "k", "t"), Snippet("x", "Cafe\u0301", "k", "t"));
    EXPECT_FALSE(Snippet("x", "T", "k", "t") == Snippet("x", "T", "k", "t "));

    // Missing keys, null, a number for a string, a wrong root and broken JSON must all end in the
    // same error type.
    for (const char* bad : {R"({"title":"T","keyword":"k","text":"t"})", R"({"id":"x","title":"T","keyword":"k"})",
                            R"({"id":"x","title":null,"keyword":"k","text":"t"})",
                            R"({"id":"x","title":"T","keyword":1,"text":"t"})", R"(["x"])", "", "{"}) {
        EXPECT_THROW(Snippet::fromJSON(bad), Json::DecodeError) << bad;
    }

    std::vector<Snippet> list{snippet, Snippet("s2", "Mail", "@@", "me@example.com")};
    EXPECT_EQ(Snippet::decodeList(Snippet::encodeList(list)), list);
    EXPECT_TRUE(Snippet::decodeList("[]").empty());
    // One bad element rejects the whole list, even though the first is valid.
    EXPECT_THROW(Snippet::decodeList(R"([{"id":"a","title":"A","keyword":"a","text":"a"},{}])"), Json::DecodeError);
    EXPECT_THROW(Snippet::decodeList("{}"), Json::DecodeError);
    // The byte FF cannot occur in UTF-8, so encoding must refuse the text.
    EXPECT_THROW(Snippet("x", "T", "k", "bad \xFF").toJSON(), Json::EncodeError);
}

}  // namespace
