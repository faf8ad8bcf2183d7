#pragma once
// Small helpers the tests of this folder share: addresses from texts, and checks of
// search scores, including random texts and queries that reach every scoring tier.
#include "Platform/Url.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace TestSupport {

// The address of a text the test means to parse; a test failure (and an empty address)
// when it does not parse.
inline Platform::Url url(std::string_view text) {
    std::optional<Platform::Url> parsed = Platform::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Platform::Url());
}

// A score as expected (to 1e-12), or absent as expected.
inline void expectScore(const std::optional<double>& actual, const std::optional<double>& expected,
                        const std::string& what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-12) << what;
    }
}

// Both absent, or both present with the very same bits.
inline bool sameBits(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

// A text of up to `maxLength` characters of `alphabet`.
inline std::string randomText(std::mt19937& rng, std::string_view alphabet, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length(rng), ' ');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

// A query for `text`, one of four kinds alike: a short random text of `alphabet`, a slice
// of the text (often a prefix or a word), scattered characters of it, or the whole text
// between `before` and `after`.
inline std::string randomQuery(std::mt19937& rng, const std::string& text, std::string_view alphabet,
                               const std::string& before, const std::string& after) {
    std::uniform_int_distribution<int> coin(0, 3);
    std::string query;
    switch (coin(rng)) {
        case 0: query = randomText(rng, alphabet, 4); break;
        case 1: {
            std::uniform_int_distribution<std::size_t> at(0, text.size());
            std::size_t a = at(rng), b = at(rng);
            if (a > b) std::swap(a, b);
            query = text.substr(a, b - a);
            break;
        }
        case 2:
            for (char c : text)
                if (coin(rng) == 0) query.push_back(c);
            break;
        default: query = before + text + after; break;
    }
    return query;
}

}  // namespace TestSupport
