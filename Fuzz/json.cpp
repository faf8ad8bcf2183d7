// Any bytes: parsing never crashes, whatever parses writes and re-reads unchanged, and the
// tree is nlohmann's own reading of the text but for the whole numbers read exactly: each
// of those is the value of its token, so it rounds to the double nlohmann read for it.
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Whether `ours` is nlohmann's reading `theirs`, an exact whole number standing for the
// double nlohmann read for the same token.
bool sameReading(const Platform::Json::Value& ours, const nlohmann::json& theirs) {
    if (ours.is_number_integer() && theirs.is_number_float()) {
        const double read = theirs.get<double>();
        const double whole = ours.is_number_unsigned() ? static_cast<double>(ours.get<std::uint64_t>())
                                                       : static_cast<double>(ours.get<std::int64_t>());
        return std::fabs(read) >= 9007199254740992.0 && whole == read;
    }
    if (ours.type() != theirs.type() || ours.size() != theirs.size()) return false;
    if (ours.is_object()) {
        for (auto it = ours.begin(); it != ours.end(); ++it) {
            const auto other = theirs.find(it.key());
            if (other == theirs.end() || !sameReading(it.value(), *other)) return false;
        }
        return true;
    }
    if (ours.is_array()) {
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (!sameReading(ours[i], theirs[i])) return false;
        return true;
    }
    return ours == theirs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = Platform::Json::tryParse(text);
    if (!value) return 0;
    // What parses holds no NUL byte, so nlohmann, which stops at one, reads the same text.
    const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (theirs.is_discarded() || !sameReading(*value, theirs)) std::abort();
    auto written = Platform::Json::tryWriteCompact(*value);
    if (!written) return 0;  // e.g. a number too large for a double became infinity
    auto again = Platform::Json::tryParse(*written);
    if (!again) std::abort();
    auto rewritten = Platform::Json::tryWriteCompact(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    (void)Platform::Json::writePretty(*again);
    return 0;
}
