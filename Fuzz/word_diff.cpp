// Word diffs of two texts (split at the first NUL byte): the chunks must rebuild both.
#include "OrvoCore/AIMenu.hpp"
#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    // Texts reach the diff as valid UTF-8.
    const std::string oldText = Platform::Text::decodeUtf8(input.substr(0, cut));
    // Without a NUL byte the whole input is the old text and the new one is empty, so the diff
    // sees a pure removal.
    const std::string newText = cut == std::string_view::npos ? std::string() : Platform::Text::decodeUtf8(input.substr(cut + 1));

    std::string joined;
    // Tokens must cover the text without gaps, separators included, so that joining them gives the
    // old text byte for byte.
    for (const auto& token : OrvoCore::WordDiff::tokenize(oldText)) {
        if (token.empty()) std::abort();
        joined += token;
    }
    if (joined != oldText) std::abort();

    auto chunks = OrvoCore::WordDiff::diff(oldText, newText);
    // The diff may give no result, which is accepted.
    if (!chunks) return 0;
    std::string rebuiltOld, rebuiltNew;
    for (std::size_t i = 0; i < chunks->size(); ++i) {
        const auto& chunk = (*chunks)[i];
        if (chunk.text.empty()) std::abort();
        // Neighbouring chunks of one kind must have been merged into one.
        if (i > 0 && chunk.kind == (*chunks)[i - 1].kind) std::abort();
        // A chunk that is neither added nor removed goes to both sides: same "a ", removed "b",
        // added "c" rebuild "a b" and "a c".
        if (chunk.kind != OrvoCore::WordDiff::Chunk::Kind::added) rebuiltOld += chunk.text;
        if (chunk.kind != OrvoCore::WordDiff::Chunk::Kind::removed) rebuiltNew += chunk.text;
    }
    if (!Platform::Text::equal(rebuiltOld, oldText) || !Platform::Text::equal(rebuiltNew, newText)) std::abort();
    return 0;
}
