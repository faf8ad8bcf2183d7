/*
 * Checks plain history search, the cached ClipSearch that adds a result limit, and the sealing of
 * byte strings. Both searches run over small hand-made histories and are judged by the ids they
 * return, in order. The cache tests ask one ClipSearch object several times, so each search
 * depends on what the earlier ones left cached. The Sealer tests go from round trips and one known
 * sealed box to the error codes; one of them swaps the crypto library behind Platform::Crypto and
 * has to put it back.
 */
#include "OrvoCore/ClipSearch.hpp"
#include "Platform/Crypto.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace OrvoCore;

namespace {

ClipItem textItem(std::string id, std::string text, std::optional<std::string> app = std::nullopt,
                  std::int64_t bytes = 0) {
    // Zero stands for "use the real length". The size has to be read here, because the return
    // statement moves the text away. A caller may also give a count that has nothing to do with
    // the text, as the cache test does.
    if (bytes == 0) bytes = static_cast<std::int64_t>(text.size());
    return ClipItem(std::move(id), ClipItem::Kind::text, std::move(text), std::nullopt, std::move(app), std::nullopt,
                    Platform::Date{1740821400}, false, bytes);
}

// Several paths travel in one string, one path per line.
ClipItem fileItem(std::string id, std::string paths) {
    return ClipItem(std::move(id), ClipItem::Kind::file, std::move(paths), std::nullopt, std::nullopt, std::nullopt,
                    Platform::Date{1740821400}, false, 10);
}

// Reducing the result to ids lets one comparison check both which items were found and their
// order.
std::vector<std::string> ids(const std::vector<ClipItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

// Each item covers a different way to match: "a" by its text, "b" by its source application alone,
// "c" by a file title, "d" by an accented letter. "e" is found here by blank queries only.
std::vector<ClipItem> sampleHistory() {
    return {
        textItem("a", "say hello", "Notes"),
        textItem("b", "nothing here", "Hello Mail"),
        fileItem("c", "/Users/me/Desktop/shot.png\n/Users/me/b.txt"),
        textItem("d", "Caf\u00E9 menu"),
        textItem("e", "goodbye"),
    };
}

using Ids = std::vector<std::string>;

// ---------------------------------------------------------------- text rule

TEST(ClipboardSearch, TextRule) {
    auto history = sampleHistory();
    // A query of spaces and tabs counts as empty and returns the whole history. Otherwise the
    // blanks around it are dropped and case is ignored, so "\tHELLO " finds the same items as
    // "Hello".
    struct Case {
        std::string query;
        Ids found;
    } cases[] = {
        {"", {"a", "b", "c", "d", "e"}},
        {" \t ", {"a", "b", "c", "d", "e"}},
        {"Hello", {"a", "b"}},      // text, then source application
        {"\tHELLO ", {"a", "b"}},
        {"png", {"c"}},              // through the title: the first path ends in .png
        {"shot.png and", {"c"}},     // the title only ("shot.png and 1 more")
        {"cafe\u0301", {"d"}},       // canonically equivalent to the stored "café"
        {"hello\nthere", {}},
        {"xyz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(ClipboardPolicy::search(history, c.query)), c.found) << c.query;

    // Matches are whole characters: a letter carrying a mark, or half of a CR LF, is no match.
    std::vector<ClipItem> marked{textItem("m", "e\u20DD"), textItem("n", "a\r\nb"), textItem("o", "x e\u20DD e")};
    // U+20DD joins the letter before it into one character, so "m" holds no plain e. Item "o"
    // matches through its last letter.
    EXPECT_EQ(ids(ClipboardPolicy::search(marked, "E")), Ids{"o"});
    // The empty result also shows that a lone CR is not trimmed away: as a blank query it would
    // have returned all three items.
    EXPECT_EQ(ids(ClipboardPolicy::search(marked, "\r")), Ids{});
    EXPECT_EQ(ids(ClipboardPolicy::search(marked, "A\r\nB")), Ids{"n"});
}

// ---------------------------------------------------------------- cached search

TEST(ClipSearch, MatchesInHistoryOrderUpToTheLimit) {
    auto history = sampleHistory();
    // The limit applies to blank queries too: three blanks with limit 3 give the first three
    // items, and limit 0 gives none. With "e" and limit 2 the search ends at "b", although
    // "goodbye" further down contains the letter as well.
    struct Case {
        std::string query;
        std::size_t limit;
        Ids found;
    } cases[] = {
        {"hello", 10, {"a", "b"}},
        {"Hello", 1, {"a"}},
        {"png", 10, {"c"}},
        {"CAFE\u0301", 10, {"d"}},  // query bytes are lower-cased and composed like the bodies
        {"  ", 3, {"a", "b", "c"}},
        {"", 10, {"a", "b", "c", "d", "e"}},
        {"", 0, {}},
        {"hello", 0, {}},
        {"e", 2, {"a", "b"}},
        {"nothing", 10, {"b"}},
        {"zzz", 10, {}},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps bodies cached by one case from answering the next.
        ClipSearch search;
        EXPECT_EQ(ids(search.search(history, c.query, c.limit)), c.found) << c.query << " / " << c.limit;
    }
}

TEST(ClipSearch, BodyJoinsTextSourceAndTitleWithLineFeeds) {
    // The body of this item is "first foo", "bar app" and "first foo" again, the last being its
    // title. A query with a line feed in it can match across two neighbouring parts.
    std::vector<ClipItem> history{textItem("a", "first foo", "Bar App")};
    ClipSearch search;
    EXPECT_EQ(ids(search.search(history, "foo\nbar", 5)), Ids{"a"});
    EXPECT_EQ(ids(search.search(history, "app\nfirst foo", 5)), Ids{"a"});  // source, then the title
    // The parts are joined by a line feed, and a space in the query does not stand for one.
    EXPECT_EQ(ids(search.search(history, "foo bar", 5)), Ids{});
}

TEST(ClipSearch, CachesBodiesOnlyForItemsItLooksAtAndUpToTheSizeLimit) {
    std::string text = "say hello";
    // All three items hold the same nine-byte text, so only the declared byte count differs. The
    // limit is inclusive: an item of exactly maxCachedBytes is cached, one byte more is not.
    std::vector<ClipItem> history{textItem("small", text, std::nullopt, ClipSearch::maxCachedBytes),
                                  textItem("large", text, std::nullopt, ClipSearch::maxCachedBytes + 1),
                                  textItem("later", text)};
    ClipSearch search;
    EXPECT_EQ(ids(search.search(history, "   ", 5)), (Ids{"small", "large", "later"}));
    EXPECT_EQ(search.cachedBodies(), 0u) << "an empty query leaves the cache alone";

    // An item too large to cache is still searched and found.
    EXPECT_EQ(ids(search.search(history, "HELLO", 2)), (Ids{"small", "large"}));
    EXPECT_TRUE(search.hasCachedBody("small"));
    EXPECT_FALSE(search.hasCachedBody("large"));
    EXPECT_FALSE(search.hasCachedBody("later")) << "the search stopped at the limit";

    // This time the search gets as far as "later". The two bodies are those of "small" and
    // "later".
    EXPECT_EQ(ids(search.search(history, "hello", 5)), (Ids{"small", "large", "later"}));
    EXPECT_EQ(search.cachedBodies(), 2u);

    // A cached body stays the body of its id: ids name one unchanging item.
    std::vector<ClipItem> changed{textItem("small", "other words")};
    // The new text lacks "hello", yet the item is found through the body cached earlier. Giving an
    // existing id new text would therefore leave searches working on the old text.
    EXPECT_EQ(ids(search.search(changed, "hello", 5)), Ids{"small"});
}

TEST(ClipSearch, CacheIsCutBackOnlyPastTheSlack) {
    // With a history of ten items, 210 cached bodies are still tolerated and 211 are not, so the
    // two runs sit on either side of the boundary.
    for (std::size_t cached : {210u, 211u}) {
        std::vector<ClipItem> everything;
        for (std::size_t i = 0; i < cached; ++i) everything.push_back(textItem("id" + std::to_string(i), "x"));
        ClipSearch search;
        // A query without matches never reaches the limit, so the search reads and caches every
        // item.
        EXPECT_TRUE(search.search(everything, "no match", 1000).empty());
        ASSERT_EQ(search.cachedBodies(), cached);

        std::vector<ClipItem> ten(everything.begin(), everything.begin() + 10);
        search.search(ten, "   ", 5);
        EXPECT_EQ(search.cachedBodies(), cached) << "empty queries do no upkeep";
        // A limit of 0 returns nothing but still does the upkeep. Past the slack, only the bodies
        // of items in the given history stay, here "id0" to "id9".
        search.search(ten, "x", 0);
        EXPECT_EQ(search.cachedBodies(), cached == 211 ? 10u : 210u);
        EXPECT_TRUE(search.hasCachedBody("id9"));
        EXPECT_EQ(search.hasCachedBody("id10"), cached == 210);
    }
}

// ---------------------------------------------------------------- sealing

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Two digits make one byte; the loop condition leaves out a single digit at the end.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Runs the action and returns the code of the Sealer::Error it throws. An exception of another
// type passes through and fails the test.
Sealer::Error::Code failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const Sealer::Error& error) {
        return error.code;
    }
    // The test is already marked as failed here, so the code returned next only satisfies the
    // return type. A caller that expects authenticationFailure cannot pass by it.
    ADD_FAILURE() << "no Sealer::Error";
    return Sealer::Error::Code::authenticationFailure;
}

TEST(Sealer, RoundTripFreshNoncesAndSize) {
    Sealer sealer(Sealer::newKeyData());
    for (std::string plain : {std::string(), std::string("x"), std::string(1000, 'a')}) {
        auto sealed = sealer.seal(bytesOf(plain));
        // The 28 extra bytes are the 12-byte nonce in front and the 16-byte tag at the end, so an
        // empty text seals to exactly 28 bytes.
        EXPECT_EQ(sealed.size(), plain.size() + 28);
        EXPECT_EQ(sealer.open(sealed), bytesOf(plain));
        // Each seal takes a new nonce, so equal texts give different boxes. ChaCha20-Poly1305
        // depends on this: a nonce must not repeat under one key.
        EXPECT_NE(sealer.seal(bytesOf(plain)), sealed);
    }
}

TEST(Sealer, OpensTheCombinedFormOfAKnownSealedBox) {
    // Key, nonce and message of RFC 8439's AEAD example, sealed without additional data:
    // the nonce, the example's ciphertext and this box's tag.
    std::vector<std::uint8_t> key;
    for (int b = 0x80; b < 0xA0; ++b) key.push_back(static_cast<std::uint8_t>(b));
    std::string message =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    // The first line is the nonce and the last 32 digits are the tag. Fixed bytes pin the layout,
    // which a round trip alone would not notice if seal and open changed together.
    auto sealed = fromHex(
        "070000004041424344454647"
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
        "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d265"
        "86cec64b61166a23a4681fd59456aea1d29f82477216");
    ASSERT_EQ(sealed.size(), message.size() + 28);
    EXPECT_EQ(Sealer(key).open(sealed), bytesOf(message));
}

TEST(Sealer, Failures) {
    using Code = Sealer::Error::Code;
    Sealer sealer(Sealer::newKeyData());
    auto sealed = sealer.seal(bytesOf("secret"));

    // 27 bytes is one short of a nonce and a tag, so there is nothing to authenticate yet.
    EXPECT_EQ(failure([&] { sealer.open(std::vector<std::uint8_t>(27)); }), Code::incorrectParameterSize);
    EXPECT_EQ(failure([&] { sealer.open({}); }), Code::incorrectParameterSize);
    EXPECT_EQ(failure([&] { Sealer(Sealer::newKeyData()).open(sealed); }), Code::authenticationFailure);
    // The loop flips one bit in every byte of the nonce, the ciphertext and the tag in turn. All
    // of them give the same code, so the error does not tell which part was changed.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        auto changed = sealed;
        changed[i] ^= 0x01;
        EXPECT_EQ(failure([&] { sealer.open(changed); }), Code::authenticationFailure) << "byte " << i;
    }
    auto shortened = sealed;
    // The box still has 33 bytes and passes the size check, so it is the tag that fails.
    shortened.pop_back();
    EXPECT_EQ(failure([&] { sealer.open(shortened); }), Code::authenticationFailure);

    for (std::size_t size : {0u, 16u, 31u, 33u}) {
        // The constructor accepts a key of any length; a wrong one is reported only by seal or
        // open.
        Sealer bad(std::vector<std::uint8_t>(size, 7));
        EXPECT_EQ(failure([&] { bad.seal(bytesOf("x")); }), Code::incorrectKeySize) << size;
        EXPECT_EQ(failure([&] { bad.open(sealed); }), Code::incorrectKeySize) << size;
        // Too short is refused before the key is looked at.
        EXPECT_EQ(failure([&] { bad.open(std::vector<std::uint8_t>(27)); }), Code::incorrectParameterSize) << size;
    }
}

TEST(Sealer, WithoutTheCryptographyLibrarySealingAndOpeningFailWithTheirOwnError) {
    using Code = Sealer::Error::Code;
    Sealer sealer(Sealer::newKeyData());
    // The box is made while the library is still in place, so that open has valid input later.
    const auto sealed = sealer.seal(bytesOf("secret"));
    Platform::Crypto::useLibraryForTesting("liborvo-no-such-library.so.0");
    // The destructor runs however the test body ends, so later tests do not inherit the missing
    // library. A null name brings the usual one back.
    struct Restore {
        ~Restore() { Platform::Crypto::useLibraryForTesting(nullptr); }
    } restore;
    EXPECT_EQ(failure([&] { sealer.open(sealed); }), Code::unavailable);
    EXPECT_EQ(failure([&] { sealer.seal(bytesOf("x")); }), Code::unavailable);
    // What needs no library is checked first, as before.
    EXPECT_EQ(failure([&] { sealer.open(std::vector<std::uint8_t>(27)); }), Code::incorrectParameterSize);
    // With the library back, the same sealer works again.
    Platform::Crypto::useLibraryForTesting(nullptr);
    EXPECT_EQ(sealer.open(sealed), bytesOf("secret"));
}

TEST(Sealer, NewKeysAre32FreshBytes) {
    auto a = Sealer::newKeyData();
    auto b = Sealer::newKeyData();
    // 32 bytes is the key length ChaCha20-Poly1305 requires. Two random keys of that size are
    // equal so rarely that the comparison below is dependable.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
}

}  // namespace
