/*
 * Compiles UTF-8 patterns with ICU and searches UTF-8 text. All searches go through run, which
 * converts the text to UTF-16, drives a matcher of its own and hands each match to a callback that
 * returns false to stop. ICU counts in UTF-16 units, so OffsetMap translates its positions into
 * byte offsets.
 */
#include "Platform/Regex.hpp"

#include "Platform/Text.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace Platform {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    int timeLimit = 0;
};

namespace {

// Maps UTF-16 offsets of a text back to UTF-8 byte offsets.
class OffsetMap {
public:
    // Stores one byte offset per UTF-16 unit, plus one for the end. An "é", a four-byte emoji and
    // "a" give 0, 2, 2, 6, 7, so unit 3 (the "a") is byte 6. Lengths come from lead bytes alone,
    // so the text must be valid UTF-8.
    explicit OffsetMap(std::string_view utf8) {
        offsets_.reserve(utf8.size() + 1);
        std::size_t i = 0;
        while (i < utf8.size()) {
            auto u = static_cast<unsigned char>(utf8[i]);
            std::size_t len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
            offsets_.push_back(i);
            if (len == 4) offsets_.push_back(i);  // surrogate pair: two UTF-16 units
            i += len;
        }
        offsets_.push_back(utf8.size());
    }
    std::size_t byteOffset(int32_t utf16) const {
        if (utf16 < 0) return 0;
        auto u = static_cast<std::size_t>(utf16);
        return u < offsets_.size() ? offsets_[u] : offsets_.back();
    }

private:
    std::vector<std::size_t> offsets_;
};

// Stack limit for ICU's backtracking: deep enough for real patterns, small enough
// that a hostile input gives up with an error instead of exhausting memory.
constexpr int32_t stackLimit = 8 * 1024 * 1024;

}  // namespace

Regex::Regex(std::string_view pattern) : Regex(pattern, Options()) {}

Regex::Regex(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !impl_->pattern) {
        throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
    }
    impl_->timeLimit = options.timeLimit;
}

// Defined here because destroying or replacing the unique_ptr needs the complete Impl. A
// moved-from Regex has no Impl and must not be searched until it is assigned again.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

template <typename Each>
void run(const icu::RegexPattern& pattern, int timeLimit, std::string_view text, bool whole, Each each) {
    // Invalid text is searched in a repaired copy, and match offsets then count in that copy.
    // `valid` stays empty when the text can be used as it is.
    std::string valid = Text::isValidUtf8(text) ? std::string() : Text::decodeUtf8(text);
    std::string_view subject = valid.empty() ? text : std::string_view(valid);
    // The matcher refers to this string instead of copying it, so it must outlive the matcher.
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(subject.data(), static_cast<int32_t>(subject.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status)) return;
    if (timeLimit > 0) matcher->setTimeLimit(timeLimit, status);
    matcher->setStackLimit(stackLimit, status);
    OffsetMap map(subject);
    auto report = [&]() -> bool {
        Regex::Match m;
        UErrorCode s = U_ZERO_ERROR;
        int32_t groups = matcher->groupCount();
        m.begin = map.byteOffset(matcher->start(s));
        m.end = map.byteOffset(matcher->end(s));
        for (int32_t g = 0; g <= groups; ++g) {
            UErrorCode gs = U_ZERO_ERROR;
            int32_t b = matcher->start(g, gs);
            int32_t e = matcher->end(g, gs);
            // ICU reports -1 for a group that took no part. With "a|(b)" on "a", group 1 is
            // absent, whereas a group that matched nothing holds an empty string.
            if (U_FAILURE(gs) || b < 0) {
                m.groups.emplace_back(std::nullopt);
                m.ranges.emplace_back(std::string::npos, std::string::npos);
            } else {
                std::size_t bb = map.byteOffset(b), be = map.byteOffset(e);
                // Copies the characters, because `subject` may view the local repaired text.
                m.groups.emplace_back(std::string(subject.substr(bb, be - bb)));
                m.ranges.emplace_back(bb, be);
            }
        }
        return each(std::move(m));
    };
    if (whole) {
        if (matcher->matches(status) && U_SUCCESS(status)) report();
        return;
    }
    while (true) {
        UErrorCode s = U_ZERO_ERROR;
        // Each call resumes after the previous match, and ICU steps past empty matches, so the
        // loop ends. Matches reported before a limit is hit are kept by the caller.
        bool found = matcher->find(s);
        if (U_FAILURE(s) || !found) return;  // a work or stack limit counts as no match
        if (!report()) return;
    }
}

}  // namespace

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    std::optional<Match> result;
    run(*impl_->pattern, impl_->timeLimit, text, false, [&](Match m) {
        result = std::move(m);
        return false;
    });
    return result;
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text, std::size_t limit) const {
    std::vector<Match> result;
    // The callback compares only after adding a match, so a limit of 0 would otherwise yield one.
    if (limit == 0) return result;
    run(*impl_->pattern, impl_->timeLimit, text, false, [&](Match m) {
        result.push_back(std::move(m));
        return result.size() < limit;
    });
    return result;
}

bool Regex::matchesWhole(std::string_view text) const {
    bool matched = false;
    // The callback runs only if the entire text matched, so being called at all is the answer.
    run(*impl_->pattern, impl_->timeLimit, text, true, [&](Match) {
        matched = true;
        return false;
    });
    return matched;
}

}  // namespace Platform
