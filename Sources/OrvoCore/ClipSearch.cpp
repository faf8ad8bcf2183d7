/*
 * Finds the clipboard items that hold a typed query, and encrypts and decrypts byte buffers with
 * ChaCha20-Poly1305. ClipboardPolicy::search lower-cases and composes the fields afresh on every
 * call, while ClipSearch::search keeps a SearchBody per item id and falls back on the same
 * matchesText for large items. Sealer shares no state with the searches. It takes the cipher
 * functions from a table fetched on each call; seal writes nonce, ciphertext and tag into one
 * buffer, and open takes that layout apart again.
 */
#include "OrvoCore/ClipSearch.hpp"

#include "Platform/Crypto.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

namespace OrvoCore {

namespace Text = Platform::Text;

// --- Text search ------------------------------------------------------------------------

namespace {

// The query as the text rule reads it: trimmed of spaces and tabs, then lower-cased.
std::string textQuery(std::string_view query) {
    return Text::lowercased(Text::trimmingWhitespace(query));
}

// Text::contains for a query already in NFC: the composed text must hold the query's
// bytes at a place where both ends are character boundaries. Large items are searched
// this way on every keystroke, so the text is composed only when it is not composed
// already, and boundaries are checked only where the bytes match.
bool containsText(const std::string& text, const std::string& nfcQuery) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composed = icu::Normalizer2::getNFCInstance(status);
    // Without a working ICU normalizer the slower Text::contains decides, and it composes nothing
    // here.
    if (U_FAILURE(status) || composed == nullptr) return Text::contains(text, nfcQuery);
    std::string normalized;
    std::string_view t = text;
    if (!composed->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status) ||
        U_FAILURE(status)) {
        normalized = Text::nfc(text);
        t = normalized;
    }
    // A byte search comes first because it is cheap and rules out most work: no hit means no
    // match, and the break iterator is not touched.
    std::size_t pos = t.find(nfcQuery);
    if (pos == std::string::npos) return false;
    // The boundary checks below take 32-bit offsets, so longer text cannot use them.
    if (t.size() > static_cast<std::size_t>(INT32_MAX)) return Text::contains(text, nfcQuery);

    // Creating a break iterator is costly, so one is kept per thread. It holds the text it is
    // working on, which is why threads must not share it.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode s = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), s));
    }();
    status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, t.data(), static_cast<int64_t>(t.size()), &status);
    if (U_FAILURE(status) || !characters) {
        utext_close(ut);
        return Text::contains(text, nfcQuery);
    }
    characters->setText(ut, status);
    bool found = false;
    // A byte hit can end inside a character. For the query "x" and the text "x" plus a combining
    // acute, which has no composed form, the hit at 0 starts on a boundary but offset 1 is none,
    // so it does not count. The search then resumes one byte further on, so that overlapping hits
    // are also tried.
    for (; pos != std::string::npos && !found; pos = t.find(nfcQuery, pos + 1)) {
        found = characters->isBoundary(static_cast<int32_t>(pos)) &&
                characters->isBoundary(static_cast<int32_t>(pos + nfcQuery.size()));
    }
    utext_close(ut);
    return found;
}

// Whether an item matches a non-empty text query (see textQuery).
bool matchesText(const ClipItem& item, const std::string& q) {
    // Composed once here for the three fields, as containsText expects. An absent field is
    // searched as empty text, which cannot hold a non-empty query.
    std::string query = Text::nfc(q);
    return containsText(Text::lowercased(item.text.value_or("")), query) ||
           containsText(Text::lowercased(item.sourceApp.value_or("")), query) ||
           containsText(Text::lowercased(item.title()), query);
}

}  // namespace

namespace ClipboardPolicy {

std::vector<ClipItem> search(const std::vector<ClipItem>& history, std::string_view query) {
    std::string q = textQuery(query);
    if (q.empty()) return history;
    std::vector<ClipItem> found;
    for (const auto& item : history) {
        if (matchesText(item, q)) found.push_back(item);
    }
    return found;
}

}  // namespace ClipboardPolicy

// --- Cached search ----------------------------------------------------------------------

std::vector<ClipItem> ClipSearch::search(const std::vector<ClipItem>& history, std::string_view typed,
                                         std::size_t limit) {
    SearchQuery query(typed);
    if (query.text().empty()) {
        return std::vector<ClipItem>(history.begin(), history.begin() + std::min(limit, history.size()));
    }

    // Sweeping only past the slack spares most keystrokes the cost: with 50 items in the history,
    // nothing is erased until the cache holds 251 bodies. The id views point into the history,
    // which stays unchanged during the call.
    if (bodies_.size() > history.size() + cacheSlack) {
        std::unordered_set<std::string_view> ids;
        ids.reserve(history.size());
        for (const auto& item : history) ids.insert(item.id);
        for (auto it = bodies_.begin(); it != bodies_.end();) {
            it = ids.count(it->first) != 0 ? std::next(it) : bodies_.erase(it);
        }
    }

    // Large items are searched with the text rule, as ClipboardPolicy::search of that
    // item alone.
    std::optional<std::string> q;
    std::vector<ClipItem> found;
    for (const auto& item : history) {
        if (found.size() >= limit) break;
        bool matches;
        // The recorded byteCount decides here, not the length of the text.
        if (item.byteCount <= maxCachedBytes) {
            auto it = bodies_.find(item.id);
            if (it == bodies_.end()) {
                // The line feeds keep the fields apart: text "note" and application "pad" must not
                // read as "notepad".
                std::string text = item.text.value_or("");
                text += '\n';
                text += item.sourceApp.value_or("");
                text += '\n';
                text += item.title();
                it = bodies_.emplace(item.id, SearchBody(text)).first;
            }
            matches = it->second.contains(query);
        } else {
            // Worked out at the first large item and reused for later ones; a history without
            // large items never pays for it.
            if (!q) q = textQuery(typed);
            // SearchQuery may keep a query that textQuery reduces to nothing. Such a query matches
            // here, as it does in ClipboardPolicy::search.
            matches = q->empty() || matchesText(item, *q);
        }
        if (matches) found.push_back(item);
    }
    return found;
}

// --- Sealing ----------------------------------------------------------------------------

namespace {

const char* describe(Sealer::Error::Code code) {
    switch (code) {
        case Sealer::Error::Code::incorrectKeySize:
            return "the key is not 32 bytes long";
        case Sealer::Error::Code::incorrectParameterSize:
            return "the sealed data is too short";
        case Sealer::Error::Code::authenticationFailure:
            return "the sealed data could not be authenticated";
        case Sealer::Error::Code::unavailable:
            return "ChaCha20-Poly1305 is not available";
    }
    // Reached only for a value outside the enumeration; a new code needs its own case above.
    return "sealing failed";
}

using CryptoFunctions = Platform::Crypto::Functions;

// The free function comes from the library table, so the deleter carries a pointer to it. The
// table must outlive every context made from it.
struct CipherContextFree {
    const CryptoFunctions* crypto;
    void operator()(EVP_CIPHER_CTX* context) const { crypto->cipherContextFree(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Failures of the library itself (not loadable, out of memory) are not the caller's doing;
// they have a code of their own.
[[noreturn]] void libraryFailure() {
    throw Sealer::Error(Sealer::Error::Code::unavailable);
}

const CryptoFunctions& cipherLibrary() {
    const CryptoFunctions* crypto = Platform::Crypto::library();
    if (!crypto) libraryFailure();
    return *crypto;
}

CipherContext newContext(const CryptoFunctions& crypto) {
    CipherContext context(crypto.cipherContextNew(), CipherContextFree{&crypto});
    if (!context) libraryFailure();
    return context;
}

// Runs the cipher over the input in pieces that fit its int lengths.
bool update(const CryptoFunctions& crypto, EVP_CIPHER_CTX* context, bool encrypt, const std::uint8_t* in,
            std::size_t size, std::uint8_t* out) {
    // 2^30 fits a 32-bit int, so 3 GiB of input goes through in three calls on the same context.
    constexpr std::size_t piece = std::size_t(1) << 30;
    for (std::size_t done = 0; done < size;) {
        std::size_t n = std::min(piece, size - done);
        int written = 0;
        int ok = encrypt ? crypto.encryptUpdate(context, out + done, &written, in + done, static_cast<int>(n))
                         : crypto.decryptUpdate(context, out + done, &written, in + done, static_cast<int>(n));
        // This is a stream cipher, so each call must give as many bytes as it took. A different
        // count would put the next piece at the wrong offset.
        if (ok != 1 || written != static_cast<int>(n)) return false;
        done += n;
    }
    return true;
}

}  // namespace

Sealer::Error::Error(Code code_) : std::runtime_error(describe(code_)), code(code_) {}

std::vector<std::uint8_t> Sealer::newKeyData() {
    return Platform::Random::bytes(keySize);
}

// The length is not checked here; seal and open check it before they use the key.
Sealer::Sealer(std::span<const std::uint8_t> keyBytes) : key_(keyBytes.begin(), keyBytes.end()) {}

Sealer::~Sealer() {
    // A key that was moved away leaves an empty vector with nothing to wipe.
    if (!key_.empty()) Platform::Crypto::wipe(key_.data(), key_.size());
}

std::vector<std::uint8_t> Sealer::seal(std::span<const std::uint8_t> plain) const {
    if (key_.size() != keySize) throw Error(Error::Code::incorrectKeySize);
    // Sized once for the whole result. Five bytes of data give 33: nonce at 0 to 11, ciphertext at
    // 12 to 16, tag at 17 to 32.
    std::vector<std::uint8_t> sealed(nonceSize + plain.size() + tagSize);
    // The nonce must be in place before encryptInit reads it from this buffer. Repeating a nonce
    // under one key would break the cipher's secrecy, so each call draws a new one.
    Platform::Random::fill(sealed.data(), nonceSize);

    const CryptoFunctions& crypto = cipherLibrary();
    auto context = newContext(crypto);
    if (crypto.encryptInit(context.get(), crypto.chacha20Poly1305(), nullptr, key_.data(), sealed.data()) != 1)
        libraryFailure();
    std::uint8_t* cipherText = sealed.data() + nonceSize;
    if (!update(crypto, context.get(), true, plain.data(), plain.size(), cipherText)) libraryFailure();
    int written = 0;
    // All ciphertext has come from update by now. The final step must add nothing, as its output
    // position is where the tag goes.
    if (crypto.encryptFinal(context.get(), cipherText + plain.size(), &written) != 1 || written != 0)
        libraryFailure();
    // The tag covers the whole message and can be fetched only after the final step.
    if (crypto.cipherContextControl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagSize),
                                    cipherText + plain.size()) != 1)
        libraryFailure();
    return sealed;
}

std::vector<std::uint8_t> Sealer::open(std::span<const std::uint8_t> sealed) const {
    // This check must come before the subtraction below, which would wrap around for shorter
    // input. Exactly 28 bytes pass and stand for empty data.
    if (sealed.size() < nonceSize + tagSize) throw Error(Error::Code::incorrectParameterSize);
    if (key_.size() != keySize) throw Error(Error::Code::incorrectKeySize);
    const std::size_t size = sealed.size() - nonceSize - tagSize;
    const std::uint8_t* nonce = sealed.data();
    const std::uint8_t* cipherText = nonce + nonceSize;
    // The tag is handed to the library as a writable buffer; keep a copy of it.
    std::uint8_t tag[tagSize];
    std::copy_n(cipherText + size, tagSize, tag);

    const CryptoFunctions& crypto = cipherLibrary();
    auto context = newContext(crypto);
    if (crypto.decryptInit(context.get(), crypto.chacha20Poly1305(), nullptr, key_.data(), nonce) != 1)
        libraryFailure();
    // The library writes plain text before it checks the tag: nothing leaves this
    // function until the check has passed, and the buffer is wiped when it fails.
    std::vector<std::uint8_t> plain(size);
    // The expected tag has to be set before decryptFinal, which does the comparison. A failure in
    // any of these steps ends in the same authenticationFailure.
    bool ok = update(crypto, context.get(), false, cipherText, size, plain.data()) &&
              crypto.cipherContextControl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagSize), tag) == 1;
    int written = 0;
    // The final step gets a buffer of its own, since plain may be empty and has no room past its
    // end.
    std::uint8_t none[1];
    ok = ok && crypto.decryptFinal(context.get(), none, &written) == 1 && written == 0;
    if (!ok) {
        if (!plain.empty()) Platform::Crypto::wipe(plain.data(), plain.size());
        throw Error(Error::Code::authenticationFailure);
    }
    return plain;
}

}  // namespace OrvoCore
