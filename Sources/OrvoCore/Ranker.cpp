/*
 * Keeps a use count and last-use date per item id and turns them into a small score bonus that
 * fades with time. record updates the entries map, boost reads it without changing it, and
 * Ranker::rank adds the result to an item's own score. toJSON and fromJSON carry the same map to
 * and from text, and both directions must agree on key names and date format.
 */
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
    // Signed overflow is undefined, so a count already at the maximum, which loaded text may hold,
    // stays there.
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
    // NaN would slip past the comparison below, and rank drops an item whose total is NaN.
    if (std::isnan(days)) return 0;
    // A last use later than now counts as this moment; seven days ahead would otherwise double the
    // boost and break the 0.3 ceiling.
    if (days < 0) days = 0;
    // Adding 1 after the conversion to double keeps the largest count from overflowing. Three uses
    // give 0.06 x 2 = 0.12, fourteen days later 0.03; the cap is reached at 31 uses.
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
    using Platform::Json::FieldProblem;
    using Platform::Json::FieldReader;
    // Every member is required, null being of the wrong kind. The one text an entry holds
    // is its date.
    const FieldReader::Raise usageError = [](const FieldProblem& problem) {
        const std::string key = "usage: \"" + std::string(problem.key) + "\"";
        if (problem.fault == FieldProblem::Fault::missing) throw DecodeError(key + " is missing");
        const Platform::Json::Kind kind = problem.expected;
        throw DecodeError(key + (kind == Platform::Json::Kind::object    ? " is not an object"
                                 : kind == Platform::Json::Kind::integer ? " is not an integer"
                                                                         : " is not a date"));
    };
    const nlohmann::json root = Platform::Json::parseObject(text);
    const nlohmann::json& entries = FieldReader(root, usageError, FieldReader::Null::wrongKind).object("entries");
    UsageStats stats;
    for (const auto& [id, value] : entries.items()) {
        if (!value.is_object()) throw DecodeError("usage: an entry is not an object");
        const FieldReader entry(value, usageError, FieldReader::Null::wrongKind);
        const std::int64_t count = entry.integer("count");
        auto date = Platform::Iso8601::parse(entry.text("lastUsed"));
        if (!date) throw DecodeError("usage: \"lastUsed\" is not a date");
        // Counts of zero or below are accepted here, since boost gives them 0. A throw on a later
        // entry discards the local stats, so callers never get a partial result.
        stats.entries.insert_or_assign(id, Entry{count, *date});
    }
    return stats;
}

}  // namespace OrvoCore
