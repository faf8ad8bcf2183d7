// Prepared search values from arbitrary bytes (ill-formed UTF-8 included): making a
// query, key and body never fails, scores stay in range, a key's score is the same with
// and without the check of its byte summary, and the byte path agrees with the
// character path of Fuzzy::score to the last bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Internal/FuzzyDetail.hpp"
#include "OrvoCore/SearchIndex.hpp"

namespace {

void checkRange(const std::optional<double>& s) {
    if (s && !(*s >= 0 && *s <= 1)) std::abort();
}

bool sameBits(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is "query \0 key \0 keyword..."; a missing part is empty.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t end = input.find('\0', start);
        parts.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos || parts.size() == 4) break;
        start = end + 1;
    }
    while (parts.size() < 2) parts.emplace_back();

    using namespace OrvoCore;
    const SearchQuery query(parts[0]);
    const SearchKey key(parts[1]);
    const SearchBody body(parts[1]);
    std::vector<SearchKey> keywords;
    for (std::size_t i = 2; i < parts.size(); ++i) keywords.emplace_back(parts[i]);

    const auto keyScore = key.score(query);
    checkRange(keyScore);
    // The check of the key's byte summary turns away only keys the full walk turns away.
    if (!sameBits(keyScore, Fuzzy::detail::scoreKeyFully(query, key))) std::abort();
    checkRange(SearchKey::score(query, key, keywords));
    checkRange(body.score(query));
    if (body.score(query).has_value() && !body.contains(query)) std::abort();

    const auto characters = Fuzzy::detail::scoreByCharacters(query.text(), key.text());
    if (key.bytes() && query.bytewise() && !sameBits(keyScore, characters)) std::abort();
    if (!sameBits(Fuzzy::score(parts[0], parts[1]), Fuzzy::detail::scoreByCharacters(parts[0], parts[1]))) std::abort();
    if (key.bytes()) {
        const std::string& bytes = *key.bytes();
        if (key.starts().size() != key.initials().size()) std::abort();
        for (std::size_t i = 0; i < key.starts().size(); ++i)
            if (key.starts()[i] >= bytes.size() || bytes[key.starts()[i]] != key.initials()[i]) std::abort();
    }
    return 0;
}
