// Any bytes: parsing never crashes, whatever parses writes and re-reads unchanged, and the
// tree is nlohmann's own reading of the text but for the whole numbers read exactly: each
// of those is exactly the value its token spells, and rounds to the double nlohmann read
// for it. Every other number is nlohmann's double to the bit, the sign of -0.0 included.
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

// The text's tree with each number nlohmann reads as a double replaced by its token, as a
// string: where the library keeps a whole number, the token it has to be exactly.
class TokenTree final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return put(nullptr); }
    bool boolean(bool) override { return put(nullptr); }
    bool number_integer(number_integer_t) override { return put(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return put(nullptr); }
    bool number_float(number_float_t, const string_t& token) override { return put(token); }
    bool string(string_t&) override { return put(nullptr); }
    bool binary(binary_t&) override { return put(nullptr); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        key_ = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return false; }

private:
    Json* place(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& member = parent[key_];  // a repeated key: the last value wins, as in the trees compared
        member = std::move(value);
        return &member;
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Json*> open_;
    std::string key_;
};

// A decimal number as its significant digits (no leading or trailing zeros; none for 0)
// and the power of ten of the place after the first of them: "-0012.50e1" is 125 at 3.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long point = 0;
    bool operator==(const Decimal&) const = default;
};

Decimal decimalOf(std::string_view token) {
    Decimal d;
    std::size_t at = 0;
    d.negative = at < token.size() && token[at] == '-';
    if (d.negative) ++at;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at, ++d.point) d.digits += token[at];
    if (at < token.size() && token[at] == '.')
        for (++at; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) d.digits += token[at];
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        const bool down = at < token.size() && token[at] == '-';
        if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
        long long exponent = 0;
        for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at)
            exponent = std::min(exponent * 10 + (token[at] - '0'), 1'000'000'000'000LL);  // far beyond any input
        d.point += down ? -exponent : exponent;
    }
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) return {};
    d.digits.erase(0, first);
    d.point -= static_cast<long long>(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return d;
}

// Whether `ours` is nlohmann's reading `theirs` of the same text, `tokens` its token tree.
bool sameReading(const Json& ours, const Json& theirs, const Json& tokens) {
    if (ours.is_number_integer() && theirs.is_number_float()) {
        const double read = theirs.get<double>();
        const bool negative = !ours.is_number_unsigned() && ours.get<std::int64_t>() < 0;
        const std::uint64_t magnitude = ours.is_number_unsigned() ? ours.get<std::uint64_t>()
                                        : negative ? 0 - static_cast<std::uint64_t>(ours.get<std::int64_t>())
                                                   : static_cast<std::uint64_t>(ours.get<std::int64_t>());
        const double whole = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
        // Exactly the token's value: a whole number that rounds to nlohmann's double is not enough.
        Decimal kept = decimalOf(std::to_string(magnitude));
        kept.negative = negative;
        return std::fabs(read) >= 9007199254740992.0 && whole == read && tokens.is_string() &&
               decimalOf(tokens.get_ref<const std::string&>()) == kept;
    }
    if (ours.type() != theirs.type() || ours.size() != theirs.size()) return false;
    if (ours.is_object()) {
        for (auto it = ours.begin(); it != ours.end(); ++it) {
            const auto other = theirs.find(it.key());
            const auto token = tokens.find(it.key());
            if (other == theirs.end() || token == tokens.end() || !sameReading(it.value(), *other, *token)) return false;
        }
        return true;
    }
    if (ours.is_array()) {
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (!sameReading(ours[i], theirs[i], tokens[i])) return false;
        return true;
    }
    if (ours.is_number_float()) {
        // == holds for -0.0 and 0.0: the bits tell them apart.
        const double a = ours.get<double>(), b = theirs.get<double>();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    return ours == theirs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = Platform::Json::tryParse(text);
    if (!value) return 0;
    // What parses holds no NUL byte, so nlohmann, which stops at one, reads the same text.
    const auto theirs = Json::parse(text.begin(), text.end(), nullptr, false);
    TokenTree tokens;
    if (theirs.is_discarded() || !Json::sax_parse(text.begin(), text.end(), &tokens) ||
        !sameReading(*value, theirs, tokens.root))
        std::abort();
    auto written = Platform::Json::tryWriteCompact(*value);
    if (!written) return 0;  // e.g. a number too large for a double became infinity
    auto again = Platform::Json::tryParse(*written);
    if (!again) std::abort();
    auto rewritten = Platform::Json::tryWriteCompact(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    (void)Platform::Json::writePretty(*again);
    return 0;
}
