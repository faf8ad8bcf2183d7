#pragma once
// The launcher's search scoring, prepared once so that a keystroke only compares
// bytes: a typed query (SearchQuery), titles and keywords (SearchKey) and longer texts
// such as notes or clipboard contents (SearchBody). Scores run from 0 to 1; an absent
// score means no match. Plain-ASCII titles are scored on their bytes with the same
// tiers and values as Fuzzy::score, everything else through Fuzzy::score itself.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

class SearchQuery {
public:
    explicit SearchQuery(std::string_view typed);

    // The typed text lower-cased, then trimmed of spaces and tabs (line breaks stay).
    const std::string& text() const { return text_; }
    // UTF-8 bytes of text() in canonical composition (NFC).
    const std::string& bytes() const { return bytes_; }
    // Every byte below 0x80 (true for an empty query).
    bool ascii() const { return ascii_; }
    // ASCII and without a CR LF pair (which is one character): the byte path applies.
    bool bytewise() const { return bytewise_; }

private:
    friend class SearchKey;

    std::string text_;
    std::string bytes_;
    // A bit for each byte a key must hold to match (see SearchKey).
    std::uint64_t summary_ = 0;
    bool ascii_ = true;
    bool bytewise_ = true;
};

class SearchKey {
public:
    explicit SearchKey(std::string_view text);

    // The title or keyword exactly as given.
    const std::string& text() const { return text_; }
    // The lower-cased bytes, present only for plain ASCII without a CR LF pair.
    const std::optional<std::string>& bytes() const { return bytes_; }
    // Byte offsets of word starts in bytes() (words are runs of ASCII letters and digits).
    const std::vector<std::size_t>& starts() const { return starts_; }
    // The byte at each word start ("vsc" for "Visual Studio Code").
    const std::string& initials() const { return initials_; }

    // Inline so that a key that lacks a byte of the query costs a compare, not a call.
    std::optional<double> score(const SearchQuery& query) const {
        if ((query.summary_ & ~summary_) != 0) return std::nullopt;
        return walk(query);
    }
    // The best of the title's score and 0.9 times each keyword's score; an equal value
    // keeps the earlier one.
    static std::optional<double> score(const SearchQuery& query, const SearchKey& title,
                                       const std::vector<SearchKey>& keywords);

private:
    // Every path of score() but the summary check.
    std::optional<double> walk(const SearchQuery& query) const;

    // A bit for each byte the lower-cased key holds (several bytes may share one), and
    // the bytes walked next beside it: a short key keeps them inside the object.
    std::uint64_t summary_ = 0;
    std::optional<std::string> bytes_;
    std::string text_;
    std::vector<std::size_t> starts_;
    std::string initials_;
};

class SearchBody {
public:
    explicit SearchBody(std::string_view text);

    // The text lower-cased, then in canonical composition (NFC), as UTF-8; not trimmed.
    const std::string& bytes() const { return bytes_; }

    // Whether the query's bytes occur in the body (always for an empty query).
    bool contains(const SearchQuery& query) const;
    // 0.82 when the query occurs at a word boundary (among its first 64 occurrences),
    // 0.7 when it occurs only inside words, absent when it does not occur.
    std::optional<double> score(const SearchQuery& query) const;

    // Offset of the first occurrence of needle in haystack at or after start; absent
    // for an empty needle or when none fits.
    static std::optional<std::size_t> find(std::string_view needle, std::string_view haystack, std::size_t start);

private:
    std::string bytes_;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
