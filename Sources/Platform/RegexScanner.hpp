#pragma once
// Scanning a text for every match of one pattern when there may be very many matches
// (tags and attributes of a large web page). Same engine and rules as Regex (ICU; a work
// or stack limit ends the scan as if nothing more matched), but a match is handed to a
// callback as views into the text instead of being copied, so the cost per match stays
// close to the engine's own.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

class RegexScanner {
public:
    struct Options {
        bool caseInsensitive = false;
        // Work limit per search in ICU time-limit units; 0 = none.
        int timeLimit = 0;
    };

    // The groups of one match, group 0 being the whole match; a group that took no part
    // is absent. The views point into the scanned text (or into its repaired copy when
    // the text is not valid UTF-8) and are valid only during the callback.
    using Groups = std::vector<std::optional<std::string_view>>;
    // Returns false to stop the scan.
    using Each = std::function<bool(const Groups&)>;

    // Throws std::invalid_argument when the pattern does not compile.
    explicit RegexScanner(std::string_view pattern);
    RegexScanner(std::string_view pattern, Options options);
    ~RegexScanner();
    RegexScanner(RegexScanner&&) noexcept;
    RegexScanner& operator=(RegexScanner&&) noexcept;

    // Calls each for every match in order, matches not overlapping. Ill-formed UTF-8 in
    // the text reads as U+FFFD.
    void forEach(std::string_view text, const Each& each) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Platform
