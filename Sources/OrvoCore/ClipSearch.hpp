#pragma once
// Searching the clipboard history as the user types, and sealing clipboard data so the
// host can keep it encrypted and authenticated.
#include "OrvoCore/Clipboard.hpp"
#include "OrvoCore/Export.hpp"
#include "OrvoCore/SearchIndex.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace ClipboardPolicy {

// The items whose text, source application or title holds the query (trimmed of spaces
// and tabs, letter case ignored), in history order; the whole history for an empty
// query.
std::vector<ClipItem> search(const std::vector<ClipItem>& history, std::string_view query);

}  // namespace ClipboardPolicy

// Searches the history against the typed query with search bodies cached per item id,
// so that a keystroke only runs byte searches. Owned by one caller and used from one
// thread at a time; keep it between searches.
class ClipSearch {
public:
    // Items of more bytes than this get no cached body and are searched as text.
    static constexpr std::int64_t maxCachedBytes = 64000;
    // The cache is cut back to the history's items once it holds this many more bodies.
    static constexpr std::size_t cacheSlack = 200;

    ClipSearch() = default;

    // At most `limit` matching items, in history order; for a query of only spaces and
    // tabs, the first `limit` items. A body once cached for an id is used for that id
    // from then on: ids must name one unchanging item.
    std::vector<ClipItem> search(const std::vector<ClipItem>& history, std::string_view query, std::size_t limit);

    // What the cache holds (for callers that watch its size).
    std::size_t cachedBodies() const { return bodies_.size(); }
    bool hasCachedBody(std::string_view id) const { return bodies_.count(std::string(id)) != 0; }

private:
    std::unordered_map<std::string, SearchBody> bodies_;
};

// Seals data with ChaCha20-Poly1305 (RFC 8439) under a 256-bit key. Sealed data is the
// 12-byte nonce, the ciphertext (as long as the data) and the 16-byte tag, so 28 bytes
// longer than the data. No additional data is authenticated.
class Sealer {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;

    // Why sealing or opening failed.
    struct Error : std::runtime_error {
        enum class Code {
            incorrectKeySize,        // the key is not 32 bytes
            incorrectParameterSize,  // the sealed data is shorter than 28 bytes
            authenticationFailure,   // wrong key, or the sealed data was changed
            unavailable,             // the system's cryptography library cannot be loaded or failed
        };
        Code code;
        explicit Error(Code code);
    };

    // 32 bytes from the system's secure generator: a new key for the host to keep.
    static std::vector<std::uint8_t> newKeyData();

    // The bytes become the key as they are; a key of another length than 32 bytes
    // makes sealing and opening fail.
    explicit Sealer(std::span<const std::uint8_t> keyBytes);
    Sealer(const Sealer&) = default;
    Sealer& operator=(const Sealer&) = default;
    Sealer(Sealer&&) noexcept = default;
    Sealer& operator=(Sealer&&) noexcept = default;
    ~Sealer();  // wipes the key

    // The sealed form of the data under a fresh random nonce. Throws Error.
    std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plain) const;
    // The data back; throws Error, and never gives part of the data on failure.
    std::vector<std::uint8_t> open(std::span<const std::uint8_t> sealed) const;

private:
    std::vector<std::uint8_t> key_;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
