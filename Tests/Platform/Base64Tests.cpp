#include "Platform/Base64.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Platform::Base64;
using namespace std::string_literals;

TEST(Base64, RoundTripsAndRefusesMalformedText) {
    struct Case {
        std::string bytes, standard, url;
    };
    const Case cases[] = {
        {"", "", ""},           {"f", "Zg==", "Zg"},        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"\xfb\xff", "+/8=", "-_8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.bytes), c.standard);
        EXPECT_EQ(encodeURL(c.bytes), c.url);
        EXPECT_EQ(decode(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(decodeURL(c.url), c.bytes) << c.url;
        EXPECT_EQ(decodeLenient(c.standard), c.bytes) << c.standard;
    }
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v\n", "-_8=", "Zm9v=", "=", "Zm 9v"})
        EXPECT_FALSE(decode(bad)) << bad;
    for (const char* bad : {"Z", "+/8", "Zh", "Zm9vY"}) EXPECT_FALSE(decodeURL(bad)) << bad;
    EXPECT_EQ(decodeURL("Zg=="), "f");
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (std::size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
        const std::string bytes = all.substr(0, length);
        EXPECT_EQ(decode(encode(bytes)), bytes);
        EXPECT_EQ(decodeURL(encodeURL(bytes)), bytes);
        EXPECT_EQ(decodeLenient(encode(bytes)), bytes);
    }
    // Raw bytes encode as the same text as the characters holding them.
    const std::array<std::uint8_t, 3> array{0xfb, 0xff, 0x00};
    const std::vector<std::uint8_t> vector(array.begin(), array.end());
    EXPECT_EQ(encode(array), encode("\xfb\xff\x00"s));
    EXPECT_EQ(encodeURL(vector), "-_8A");
}

// The lenient reader takes what people and other writers put in files; the strict one
// only the one canonical text.
TEST(Base64, LenientReadingAcceptsWhatStrictReadingRefuses) {
    struct Case {
        std::string text;
        std::optional<std::string> strict, lenient;
    };
    const Case cases[] = {
        {"Zm9v\nYmFy", std::nullopt, "foobar"},           // a line break
        {" \tZm9v\r\n", std::nullopt, "foo"},              // white space around
        {"Zm 9v", std::nullopt, "foo"},                    // and inside a group
        {"Zg", std::nullopt, "f"},                         // no padding
        {"Zm8", std::nullopt, "fo"},
        {"Zg= =", std::nullopt, "f"},                      // white space within the padding
        {"Zh==", std::nullopt, "f"},                       // leftover bits are dropped
        {"Zg=a", std::nullopt, std::nullopt},              // data after the padding
        {"Zg===", std::nullopt, std::nullopt},             // too much padding
        {"ab$c", std::nullopt, std::nullopt},              // outside the alphabet
        {"-_8=", std::nullopt, std::nullopt},              // the URL-safe alphabet
        {"Zm9v\0"s, std::nullopt, std::nullopt},           // a NUL character
        {"Zm9vYg==", "foob", "foob"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.text), c.strict) << c.text;
        EXPECT_EQ(decodeLenient(c.text), c.lenient) << c.text;
    }
}

}  // namespace
