#include "OrvoCore/Ranker.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "Platform/Json.hpp"

namespace OrvoCore {

void UsageStats::record(std::string_view id, Platform::Date date) {
    auto it = entries.find(id);
    if (it == entries.end()) {
        entries.emplace(std::string(id), Entry{1, date});
        return;
    }
    Entry& entry = it->second;
    if (entry.count < std::numeric_limits<std::int64_t>::max()) ++entry.count;
    entry.lastUsed = date;
}

double UsageStats::boost(std::string_view id, Platform::Date now) const {
    auto it = entries.find(id);
    if (it == entries.end()) return 0;
    const Entry& entry = it->second;
    // Counts come from a file: a negative one would give the logarithm of zero or of a
    // negative number.
    if (entry.count <= 0) return 0;
    double days = (now.secondsSince1970 - entry.lastUsed.secondsSince1970) / 86400;
    if (std::isnan(days)) return 0;
    if (days < 0) days = 0;
    double frequency = std::min(0.06 * std::log2(static_cast<double>(entry.count) + 1), 0.3);
    double decay = std::pow(2.0, -days / 7);
    return frequency * decay;
}

std::string UsageStats::toJSON() const {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [id, entry] : entries) {
        map[id] = {{"count", entry.count}, {"lastUsed", Platform::Iso8601::formatRoundTrip(entry.lastUsed)}};
    }
    return Platform::Json::writeCompact(nlohmann::json{{"entries", std::move(map)}});
}

UsageStats UsageStats::fromJSON(std::string_view text) {
    using Platform::Json::DecodeError;
    const nlohmann::json root = Platform::Json::parseObject(text);
    auto found = root.find("entries");
    if (found == root.end()) throw DecodeError("usage: \"entries\" is missing");
    if (!found->is_object()) throw DecodeError("usage: \"entries\" is not an object");
    UsageStats stats;
    for (const auto& [id, value] : found->items()) {
        if (!value.is_object()) throw DecodeError("usage: an entry is not an object");
        auto count = value.find("count");
        if (count == value.end()) throw DecodeError("usage: \"count\" is missing");
        auto n = Platform::Json::integer(*count);
        if (!n || count->is_boolean()) throw DecodeError("usage: \"count\" is not an integer");
        auto lastUsed = value.find("lastUsed");
        if (lastUsed == value.end()) throw DecodeError("usage: \"lastUsed\" is missing");
        if (!lastUsed->is_string()) throw DecodeError("usage: \"lastUsed\" is not a date");
        auto date = Platform::Iso8601::parse(lastUsed->get_ref<const std::string&>());
        if (!date) throw DecodeError("usage: \"lastUsed\" is not a date");
        stats.entries.insert_or_assign(id, Entry{*n, *date});
    }
    return stats;
}

}  // namespace OrvoCore
