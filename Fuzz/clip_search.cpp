// Clipboard search from arbitrary bytes ("query \0 text \0 source application", ill-formed
// UTF-8 included): the text rule agrees with the plain canonical-equivalence substring
// test it stands for, and the cached search never fails and keeps history order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoCore/ClipSearch.hpp"
#include "Platform/Text.hpp"

namespace Text = Platform::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        // The first two parts end at the next NUL and the third takes all that is left, later NULs
        // included: "a\0b\0c\0d" gives "a", "b" and "c\0d".
        std::size_t end = i < 2 ? input.find('\0') : std::string_view::npos;
        parts[i] = std::string(input.substr(0, end));
        // Without a NUL the remaining parts stay empty. The check is needed because npos + 1 wraps
        // to 0 and would hand the same text to the next part.
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    const std::string& query = parts[0];
    std::vector<OrvoCore::ClipItem> history;
    for (auto kind : {OrvoCore::ClipItem::Kind::text, OrvoCore::ClipItem::Kind::file}) {
        // The size is read before the item is added, so the ids are "id0" and "id1"; text and
        // source are the same in both.
        history.emplace_back("id" + std::to_string(history.size()), kind, parts[1], std::nullopt, parts[2],
                             std::nullopt, Platform::Date{0}, false, static_cast<std::int64_t>(parts[1].size()));
    }

    // A query of nothing but whitespace trims to empty, and then every item is expected.
    std::string q = Text::lowercased(Text::trimmingWhitespace(query));
    auto found = OrvoCore::ClipboardPolicy::search(history, query);
    std::size_t at = 0;
    for (const auto& item : history) {
        bool expected = q.empty() || Text::contains(Text::lowercased(item.text.value_or("")), q) ||
                        Text::contains(Text::lowercased(item.sourceApp.value_or("")), q) ||
                        Text::contains(Text::lowercased(item.title()), q);
        // The cursor moves on only at a hit, so matches must come in history order. If only id1
        // matches, id0 leaves it at 0 and id1 is compared with found[0].
        bool listed = at < found.size() && found[at].id == item.id;
        if (expected != listed) std::abort();
        if (listed) ++at;
    }

    OrvoCore::ClipSearch search;
    // One search object serves all three limits, so later calls run with whatever state earlier
    // ones left.
    for (std::size_t limit : {0u, 1u, 5u}) {
        auto cached = search.search(history, query, limit);
        if (cached.size() > limit) std::abort();
        // Two results can occur only at limit 5, and id0 was added first.
        if (cached.size() == 2 && cached[0].id != "id0") std::abort();
    }
    return 0;
}
