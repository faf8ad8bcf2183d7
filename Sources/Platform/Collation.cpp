/*
 * Makes sort keys with ICU's root collator, so that comparing plain bytes gives the collation
 * order. Each thread builds its collator on first use and keeps it; if that fails, the key is the
 * lowercased text instead.
 */
#include "Platform/Collation.hpp"

#include "Platform/Text.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace Platform::Collation {

namespace {

// One collator per thread: collators are not shared between threads.
icu::Collator* caseInsensitiveCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        // Secondary strength compares letters and accents but leaves out case, which is a tertiary
        // difference.
        c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    return collator.get();
}

}  // namespace

std::string caseInsensitiveKey(std::string_view text) {
    icu::Collator* collator = caseInsensitiveCollator();
    std::string valid = Text::isValidUtf8(text) ? std::string(text) : Text::decodeUtf8(text);
    if (!collator) return Text::lowercased(valid);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    std::string key(64, '\0');
    int32_t length = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    // getSortKey() returns the length the key needs, even beyond the buffer: 64 bytes serve short
    // texts, and a longer key is made again at its exact size.
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    }
    // The key ends in a zero byte, which takes no part in the order.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

}  // namespace Platform::Collation
