/*
 * Checks clipboard items and the policy applied to them: which copies are stored, how text is
 * classed as a link, how titles are made, how a new item replaces an equal one and how old items
 * are pruned. Most tests are tables of input and expected result, built with a small item helper.
 * Times are offsets from one fixed moment that is handed to prune, so results do not depend on
 * when the tests run. The last tests cover the JSON form and equality, which insert relies on for
 * texts that differ only in their Unicode form.
 */
#include "OrvoCore/Clipboard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Json.hpp"

using OrvoCore::ClipItem;
using Kind = OrvoCore::ClipItem::Kind;
using Platform::Date;
namespace Policy = OrvoCore::ClipboardPolicy;

namespace {

// Dates count in seconds, so an age of n days is written as now minus n * day.
constexpr double day = 86400;
const Date now{1'750'000'000};

// Only the properties that the policy tests vary are parameters. The byte count is always 10,
// whatever the text.
ClipItem item(std::string id, Kind kind, std::optional<std::string> text, Date created = now, bool pinned = false) {
    return ClipItem(std::move(id), kind, std::move(text), std::nullopt, std::nullopt, std::nullopt, created, pinned, 10);
}

std::vector<std::string> ids(const std::vector<ClipItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

TEST(ClipboardPolicy, ShouldStore) {
    const auto& defaults = Policy::defaultExcludedApps();
    const std::set<std::string, std::less<>> excluded(defaults.begin(), defaults.end());
    // One marker type is enough to refuse a copy, even next to plain text from an application that
    // is not excluded.
    EXPECT_FALSE(Policy::shouldStore({"public.utf8-plain-text", "org.nspasteboard.TransientType"}, "com.apple.Notes", {}));
    // The type alone decides here: no source application is known and nothing is excluded.
    EXPECT_FALSE(Policy::shouldStore({"com.agilebits.onepassword"}, std::nullopt, {}));
    EXPECT_FALSE(Policy::shouldStore({"public.utf8-plain-text"}, "com.bitwarden.desktop", excluded));
    // The same application is accepted once the exclusion set is empty. shouldStore does not fall
    // back on the default list, so the caller has to pass it.
    EXPECT_TRUE(Policy::shouldStore({"public.utf8-plain-text"}, "com.bitwarden.desktop", {}));
    // An unknown source application cannot be on the list, so the copy is stored.
    EXPECT_TRUE(Policy::shouldStore({"public.utf8-plain-text"}, std::nullopt, excluded));
    // Types and application ids are compared case-sensitively; neither of these spellings counts
    // as a match.
    EXPECT_TRUE(Policy::shouldStore({"org.nspasteboard.transienttype"}, "COM.BITWARDEN.DESKTOP", excluded));
    EXPECT_TRUE(Policy::shouldStore({}, std::nullopt, {}));
    EXPECT_EQ(defaults.size(), 5u);
    EXPECT_EQ(defaults.back(), "com.apple.Passwords");
    EXPECT_EQ(Policy::secretTypes().size(), 4u);
}

TEST(ClipboardPolicy, Kind) {
    // A link is a single http or https address with a host, in any letter case, after the white
    // space around it is trimmed. White space inside makes it text, and a no-break space (C2 A0)
    // counts as such. That literal is split before the "b" because a hex escape takes in every hex
    // digit that follows it.
    const std::pair<std::string, Kind> cases[] = {
        {" \n https://example.com/a?b=c \r\n", Kind::link},
        {"HTTP://EXAMPLE.COM", Kind::link},
        {"http://example.com:8080", Kind::link},
        {"https://example.com/a b", Kind::text},
        {"https://example.com/a\tb", Kind::text},
        {"https://example.com/a\xC2\xA0" "b", Kind::text},
        {"https://example.com/a\nb", Kind::text},
        {"ftp://example.com/file", Kind::text},
        {"mailto:someone@example.com", Kind::text},
        {"someone@example.com", Kind::text},
        {"https://", Kind::text},
        {"https:///path", Kind::text},
        {"example.com", Kind::text},
        {"", Kind::text},
        {"  ", Kind::text},
        {"https://ex\xC3\xA4mple.com", Kind::link},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(Policy::kind(text), kind) << text;
}

TEST(ClipboardPolicy, ImagePath) {
    // Only the first non-empty line counts, so an image on the second line is not found. The path
    // must start with a slash and have an image extension in any case, and it is returned as
    // written, trailing slash included. "/tmp/.png" is a name that starts with a dot, not an
    // extension.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"/Users/me/Shot.PNG", "/Users/me/Shot.PNG"},
        {"/Users/me/Shot.PNG\n/tmp/b.txt", "/Users/me/Shot.PNG"},
        {"\n\n/tmp/a.webp", "/tmp/a.webp"},
        {"~/a.png", std::nullopt},
        {"/tmp/a.txt\n/tmp/b.png", std::nullopt},
        {"/tmp/archive.zip", std::nullopt},
        {"/tmp/.png", std::nullopt},
        {"/tmp/a.png/", "/tmp/a.png/"},
        {"/tmp/a.", std::nullopt},
        {"/tmp/a.tar.AVIF", "/tmp/a.tar.AVIF"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // A Windows line end ends the first line too.
        {"/tmp/a.png\r\n/tmp/b.txt", "/tmp/a.png"},
        {"/tmp/a.txt\r\n/tmp/b.png", std::nullopt},
    };
    for (const auto& [text, path] : cases) EXPECT_EQ(Policy::imagePath(text), path) << text.value_or("(none)");
}

TEST(ClipItem, Title) {
    const std::string longLine(300, 'x');
    const std::string emoji = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // one character, eight bytes
    std::string emojis;
    // 130 emoji are 1040 bytes. The title is cut after 120 characters, which is 960 bytes; a limit
    // counted in bytes or code points would end much earlier.
    for (int i = 0; i < 130; ++i) emojis += emoji;
    std::string emojis120;
    for (int i = 0; i < 120; ++i) emojis120 += emoji;

    // File titles take the last part of the first path and count the other non-empty lines, so the
    // blank line in case 1 is not counted. Text titles behave as if the whole text were trimmed
    // first and its first line taken then: "hello world  " keeps its trailing blanks because a
    // line follows, while the link loses them. A CR without LF does not end a line.
    const std::pair<ClipItem, std::string> cases[] = {
        {item("1", Kind::file, "/a/b/c.txt\n\n/a/d.txt"), "c.txt and 1 more"},
        {item("2", Kind::file, "/tmp/a.png\n/tmp/b.png\n/tmp/c.png"), "a.png and 2 more"},
        {item("3", Kind::file, "/a/folder/"), "folder"},
        {item("4", Kind::file, std::nullopt), "File"},
        {item("5", Kind::file, "\n\n"), "File"},
        {item("6", Kind::image, std::nullopt), "Image"},
        {item("7", Kind::text, "\n\n  hello world  \nsecond"), "hello world  "},
        {item("8", Kind::text, longLine), std::string(120, 'x')},
        {item("9", Kind::text, emojis), emojis120},
        {item("10", Kind::text, std::nullopt), ""},
        {item("11", Kind::link, " https://example.com \n"), "https://example.com"},
        // Windows line ends split lines too.
        {item("12", Kind::text, "first\r\nsecond"), "first"},
        {item("13", Kind::file, "C:/x/a.png\r\nC:/x/b.png"), "a.png and 1 more"},
        {item("14", Kind::text, "a\rb\nc"), "a\rb"},
    };
    for (const auto& [clip, title] : cases) EXPECT_EQ(clip.title(), title) << clip.id;

    ClipItem image = item("i", Kind::image, std::nullopt);
    // The literal is split because the digits of 480 would otherwise become part of the hex
    // escape. The title follows the new size, as it is worked out when asked for.
    image.pixelSize = "640\xC3\x97" "480";
    EXPECT_EQ(image.title(), "Image 640\xC3\x97" "480");
}

TEST(ClipboardPolicy, Insert) {
    // This text uses the composed é and the new item the decomposed one. The link "l" has the same
    // text but another kind, so it must survive.
    auto pinnedOld = item("old", Kind::text, "caf\xC3\xA9", Date{now.secondsSince1970 - 50}, true);
    std::vector<ClipItem> history = {item("x", Kind::text, "other"), pinnedOld, item("l", Kind::link, "cafe\xCC\x81")};

    auto result = Policy::insert(item("new", Kind::text, "cafe\xCC\x81"), history);
    // The new item goes to the front, the equal old one leaves its place and the rest keep their
    // order.
    EXPECT_EQ(ids(result.history), (std::vector<std::string>{"new", "x", "l"}));
    // The pin moves over from the dropped item, although the new one was made unpinned.
    EXPECT_TRUE(result.history[0].pinned);
    ASSERT_EQ(result.dropped.size(), 1u);
    // The dropped item is handed back whole, not just its id.
    EXPECT_EQ(result.dropped[0], pinnedOld);

    // A pinned flag of the new item gives way to the old one's too.
    auto unpin = Policy::insert(item("n2", Kind::text, "other", now, true), history);
    EXPECT_FALSE(unpin.history[0].pinned);

    auto empty = Policy::insert(item("first", Kind::text, "a"), {});
    EXPECT_EQ(ids(empty.history), (std::vector<std::string>{"first"}));
    EXPECT_TRUE(empty.dropped.empty());

    std::vector<ClipItem> images = {item("img1", Kind::image, std::nullopt)};
    // Two images without text are not taken for duplicates, since nothing shows that they are
    // equal.
    auto twice = Policy::insert(item("img2", Kind::image, std::nullopt), images);
    EXPECT_EQ(ids(twice.history), (std::vector<std::string>{"img2", "img1"}));
    EXPECT_TRUE(twice.dropped.empty());

    // For files, two absent texts do count as equal, so "f1" is dropped. An empty text differs
    // from an absent one, so "f2" stays.
    std::vector<ClipItem> absentText = {item("f1", Kind::file, std::nullopt), item("f2", Kind::file, "")};
    auto noText = Policy::insert(item("f3", Kind::file, std::nullopt), absentText);
    EXPECT_EQ(ids(noText.history), (std::vector<std::string>{"f3", "f2"}));
    EXPECT_EQ(ids(noText.dropped), (std::vector<std::string>{"f1"}));
}

TEST(ClipboardPolicy, Prune) {
    std::vector<ClipItem> history = {
        item("u3", Kind::text, "3", Date{now.secondsSince1970 - 300}),
        item("p", Kind::text, "p", Date{now.secondsSince1970 - 400}, true),
        item("u1", Kind::text, "1", Date{now.secondsSince1970 - 100}),
        item("u2", Kind::text, "2", Date{now.secondsSince1970 - 200}),
    };
    // At most 30 days and two items. The newest two unpinned items stay and "u3" goes; the pinned
    // one is kept on top of the two. The input is unordered, and the kept items come back newest
    // first.
    auto result = Policy::prune(history, now, 30, 2);
    EXPECT_EQ(ids(result.kept), (std::vector<std::string>{"u1", "u2", "p"}));
    EXPECT_EQ(ids(result.removed), (std::vector<std::string>{"u3"}));

    // "exact" is precisely 30 days old and stays; one second more and "older" goes. Pinned items
    // have no age limit, and items of the same date keep their input order. NaN compares false
    // with every number, so that item is not found too old, and it is sorted last.
    std::vector<ClipItem> aged = {
        item("exact", Kind::text, "a", Date{now.secondsSince1970 - 30 * day}),
        item("older", Kind::text, "b", Date{now.secondsSince1970 - 30 * day - 1}),
        item("pinnedOld", Kind::text, "c", Date{now.secondsSince1970 - 300 * day}, true),
        item("same1", Kind::text, "d", Date{now.secondsSince1970 - day}),
        item("same2", Kind::text, "e", Date{now.secondsSince1970 - day}),
        item("nan", Kind::text, "f", Date{std::nan("")}),
    };
    result = Policy::prune(aged, now, Policy::defaultMaxAgeDays, Policy::defaultMaxItems);
    EXPECT_EQ(ids(result.kept), (std::vector<std::string>{"same1", "same2", "exact", "pinnedOld", "nan"}));
    EXPECT_EQ(ids(result.removed), (std::vector<std::string>{"older"}));
}

TEST(ClipItem, Json) {
    ClipItem full("id-1", Kind::link, "https://example.com", "blob/1", "Safari", "com.apple.Safari",
                  Date{1'700'000'000.5}, true, 19, "1x1");
    const std::string json = full.toJSON();
    // The keys are sorted and no white space is written, so equal items give equal text. A half
    // second appears as ".5".
    EXPECT_EQ(json,
              R"({"blob":"blob/1","byteCount":19,"createdAt":"2023-11-14T22:13:20.5Z","id":"id-1","kind":"link",)"
              R"("pinned":true,"pixelSize":"1x1","sourceApp":"Safari","sourceBundleID":"com.apple.Safari",)"
              R"("text":"https://example.com"})");
    EXPECT_EQ(ClipItem::fromJSON(json), full);

    // Optional fields without a value are left out of the JSON instead of being written as null.
    ClipItem bare("id-2", Kind::image, Date{0}, false, 0);
    EXPECT_EQ(bare.toJSON(), R"({"byteCount":0,"createdAt":"1970-01-01T00:00:00Z","id":"id-2","kind":"image","pinned":false})");
    EXPECT_EQ(ClipItem::fromJSON(bare.toJSON()), bare);

    // When reading, null means the same as a missing key for the optional fields, and unknown keys
    // such as "extra" are ignored.
    auto withNulls = ClipItem::fromJSON(
        R"({"id":"a","kind":"file","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3,)"
        R"("text":null,"blob":null,"sourceApp":null,"sourceBundleID":null,"pixelSize":null,"extra":[1]})");
    EXPECT_FALSE(withNulls.text);
    EXPECT_EQ(withNulls.kind, Kind::file);
    // This is the largest 64-bit integer, written with a fraction of zero. Read as a double it
    // would round up to 2^63 and no longer fit, so the digits have to be read exactly.
    EXPECT_EQ(ClipItem::fromJSON(R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,)"
                                 R"("byteCount":9223372036854775807.0})")
                  .byteCount,
              std::numeric_limits<std::int64_t>::max());

    // The first five entries each lack one required key. Others have an unknown kind, a kind in
    // the wrong case or a value of the wrong JSON type; no conversion is made between types. The
    // two large negative counts lie just below the 64-bit minimum, and as doubles both would round
    // to that minimum and seem valid. Null is refused for a required key.
    const char* bad[] = {
        R"({"kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"({"id":"a","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"({"id":"a","kind":"text","pinned":false,"byteCount":3})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","byteCount":3})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false})",
        R"({"id":"a","kind":"video","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"({"id":"a","kind":"Text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"({"id":1,"kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":0,"byteCount":3})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":true})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":2.5})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":-9223372036854775809})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":-9223372036854775808.5})",
        R"({"id":"a","kind":"text","createdAt":"soon","pinned":false,"byteCount":3})",
        R"({"id":"a","kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3,"text":5})",
        R"({"id":null,"kind":"text","createdAt":"2024-01-01T00:00:00Z","pinned":false,"byteCount":3})",
        R"(["id"])",
        "",
    };
    for (const char* text : bad) EXPECT_THROW(ClipItem::fromJSON(text), Platform::Json::DecodeError) << text;
}

TEST(ClipItem, EqualityUsesCanonicalEquivalence) {
    // Canonical equivalence makes the composed and the decomposed é the same text.
    EXPECT_EQ(item("a", Kind::text, "caf\xC3\xA9"), item("a", Kind::text, "cafe\xCC\x81"));
    EXPECT_NE(item("a", Kind::text, "cafe"), item("a", Kind::text, "caf\xC3\xA9"));
    // An absent text and an empty one are different values.
    EXPECT_NE(item("a", Kind::text, std::nullopt), item("a", Kind::text, ""));
    EXPECT_NE(item("a", Kind::text, "x"), item("a", Kind::link, "x"));
}

}  // namespace
