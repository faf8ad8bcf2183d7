#pragma once
// Regular expressions on ICU's engine (the same family as the platform's). Patterns
// are compiled once; every search that hits the work limit or the stack limit counts
// as "no match", never as a failure of the caller.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotMatchesLineSeparators = false;
        bool anchorsMatchLines = false;
        // Work limit in ICU time-limit units (about a few milliseconds each); 0 = none.
        int timeLimit = 0;
    };

    struct Match {
        std::size_t begin = 0;  // byte offsets into the searched text
        std::size_t end = 0;
        // Group 0 is the whole match; a group that took no part is absent.
        std::vector<std::optional<std::string>> groups;
        // Byte ranges of the groups (begin == end == npos when absent).
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
    };

    // Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1)) const;
    // True when the whole text matches.
    bool matchesWhole(std::string_view text) const;
    bool search(std::string_view text) const { return firstMatch(text).has_value(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Platform
