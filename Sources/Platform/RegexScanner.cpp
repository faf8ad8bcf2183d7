#include "Platform/RegexScanner.hpp"

#include "Platform/Text.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>

namespace Platform {

struct RegexScanner::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    int timeLimit = 0;
};

namespace {

// The same backtracking bound as Regex: a hostile input gives up instead of exhausting memory.
constexpr int32_t scannerStackLimit = 8 * 1024 * 1024;

// Walks a valid UTF-8 text forward, turning UTF-16 offsets into byte offsets.
class Cursor {
public:
    explicit Cursor(std::string_view utf8) : text_(utf8) {}

    // Byte offset of a UTF-16 offset at or after the cursor's position; moves the cursor there.
    std::size_t advance(int64_t utf16) {
        walk(utf16, unit_, byte_);
        return byte_;
    }
    // Byte offset of a UTF-16 offset at or after the cursor's position; leaves the cursor.
    std::size_t peek(int64_t utf16) const {
        int64_t unit = unit_;
        std::size_t byte = byte_;
        walk(utf16, unit, byte);
        return byte;
    }

private:
    void walk(int64_t target, int64_t& unit, std::size_t& byte) const {
        while (unit < target && byte < text_.size()) {
            auto lead = static_cast<unsigned char>(text_[byte]);
            std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            byte += length;
            unit += length == 4 ? 2 : 1;
        }
        if (byte > text_.size()) byte = text_.size();
    }

    std::string_view text_;
    int64_t unit_ = 0;
    std::size_t byte_ = 0;
};

}  // namespace

RegexScanner::RegexScanner(std::string_view pattern) : RegexScanner(pattern, Options()) {}

RegexScanner::RegexScanner(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
    uint32_t flags = options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !impl_->pattern) {
        throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
    }
    impl_->timeLimit = options.timeLimit;
}

RegexScanner::~RegexScanner() = default;
RegexScanner::RegexScanner(RegexScanner&&) noexcept = default;
RegexScanner& RegexScanner::operator=(RegexScanner&&) noexcept = default;

void RegexScanner::forEach(std::string_view text, const Each& each) const {
    std::string repaired;
    if (!Text::isValidUtf8(text)) {
        repaired = Text::decodeUtf8(text);
        text = repaired;
    }
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;
    icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return;
    if (impl_->timeLimit > 0) matcher->setTimeLimit(impl_->timeLimit, status);
    matcher->setStackLimit(scannerStackLimit, status);
    if (U_FAILURE(status)) return;

    Cursor cursor(text);
    int32_t groupCount = matcher->groupCount();
    Groups groups(static_cast<std::size_t>(groupCount) + 1);
    while (true) {
        UErrorCode s = U_ZERO_ERROR;
        if (!matcher->find(s) || U_FAILURE(s)) return;  // a work or stack limit counts as no match
        // Every group lies inside the match, so offsets are found walking on from its start.
        cursor.advance(matcher->start64(s));
        if (U_FAILURE(s)) return;
        for (int32_t g = 0; g <= groupCount; ++g) {
            UErrorCode gs = U_ZERO_ERROR;
            int64_t b = matcher->start64(g, gs);
            int64_t e = matcher->end64(g, gs);
            if (U_FAILURE(gs) || b < 0) {
                groups[static_cast<std::size_t>(g)].reset();
                continue;
            }
            std::size_t bb = cursor.peek(b), be = cursor.peek(e);
            groups[static_cast<std::size_t>(g)] = text.substr(bb, be - bb);
        }
        if (!each(groups)) return;
    }
}

}  // namespace Platform
