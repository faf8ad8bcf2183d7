#pragma once
// Usage ranking: how often and how recently the user opened each item of a result
// list (known by a string id), and the ranking of scored items with that usage boost.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvoCore/Fuzzy.hpp"
#include "Platform/Date.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct UsageStats {
    struct Entry {
        std::int64_t count = 0;
        Platform::Date lastUsed;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::map<std::string, Entry, std::less<>> entries;

    // One more use of id at date (the count saturates at its maximum); the date replaces
    // the stored one even when it is earlier.
    void record(std::string_view id, Platform::Date date);

    // min(0.06 x log2(count + 1), 0.3) halved for every seven days since the last use;
    // 0 for an id never used, a count of 0 or below, or dates that are not numbers.
    double boost(std::string_view id, Platform::Date now) const;

    // {"entries": {id: {"count": n, "lastUsed": date}}}, dates in ISO 8601 UTC with as many
    // fraction digits as the instant needs. Throws Platform::Json::EncodeError.
    std::string toJSON() const;
    // All keys are required; unknown keys are ignored. Throws Platform::Json::DecodeError.
    static UsageStats fromJSON(std::string_view text);

    friend bool operator==(const UsageStats&, const UsageStats&) = default;
};

namespace Ranker {

template <typename Item>
class Scored {
public:
    Scored(Item item, double score) : item_(std::move(item)), score_(score) {}
    const Item& item() const { return item_; }
    // The item's score plus its usage boost.
    double score() const { return score_; }

private:
    Item item_;
    double score_;
};

// Scores each item (an item without a score is dropped, and its id is never asked for),
// adds the usage boost of its id and sorts by the sum, highest first; equal sums keep
// the input order. A score that is not a number counts as no score.
template <typename Item, typename IdOf, typename ScoreOf>
std::vector<Scored<Item>> rank(const std::vector<Item>& items, const UsageStats& stats, Platform::Date now,
                               IdOf&& idOf, ScoreOf&& scoreOf) {
    struct Kept {
        double score;
        std::size_t position;
    };
    std::vector<Kept> kept;
    kept.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::optional<double> s = scoreOf(items[i]);
        if (!s || std::isnan(*s)) continue;
        double total = *s + stats.boost(idOf(items[i]), now);
        if (std::isnan(total)) continue;  // an infinite score meeting its opposite
        kept.push_back({total, i});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.score > b.score; });
    std::vector<Scored<Item>> result;
    result.reserve(kept.size());
    for (const Kept& k : kept) result.emplace_back(items[k.position], k.score);
    return result;
}

// The form above with Fuzzy::score of the query in each item's title and keywords
// (the title is asked for first, then the keywords).
template <typename Item, typename IdOf, typename TitleOf, typename KeywordsOf>
std::vector<Scored<Item>> rank(const std::vector<Item>& items, std::string_view query, const UsageStats& stats,
                               Platform::Date now, IdOf&& idOf, TitleOf&& titleOf, KeywordsOf&& keywordsOf) {
    return rank(items, stats, now, std::forward<IdOf>(idOf), [&](const Item& item) -> std::optional<double> {
        const auto& title = titleOf(item);
        const auto& keywords = keywordsOf(item);
        return Fuzzy::score(query, title, keywords);
    });
}

}  // namespace Ranker

}  // namespace OrvoCore

ORVO_EXPORT_END
