#include "Platform/Json.hpp"

#include "Platform/Numbers.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Platform::Json {

bool exceedsDepth(std::string_view text, int depthLimit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > depthLimit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

constexpr double twoTo53 = 9007199254740992.0;

// The exact whole number a number token spells, when it spells one that 64 bits hold
// (from -2^63 to 2^64 - 1): "9223372036854775807.0", "1.5e3" and "-9.2e18" do, "0.5",
// "1e-1" and "18446744073709551616" do not. Negative values come back in `negative`.
std::optional<std::uint64_t> exactWhole(std::string_view token, bool& negative) {
    negative = !token.empty() && token.front() == '-';
    if (negative) token.remove_prefix(1);
    std::string digits;
    std::int64_t exponent = 0;  // the value is digits x 10^exponent
    std::size_t at = 0;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) digits.push_back(token[at]);
    if (at < token.size() && token[at] == '.') {
        for (++at; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
            digits.push_back(token[at]);
            --exponent;
        }
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        bool down = false;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) down = token[at++] == '-';
        std::int64_t written = 0;
        for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at)
            written = std::min<std::int64_t>(written * 10 + (token[at] - '0'), 100000);  // far past any 64-bit value
        exponent += down ? -written : written;
    }
    if (at != token.size() || digits.empty()) return std::nullopt;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    digits.erase(0, first);
    while (exponent < 0 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || static_cast<std::int64_t>(digits.size()) + exponent > 20) return std::nullopt;
    digits.append(static_cast<std::size_t>(exponent), '0');
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return value;
}

// Builds the tree as nlohmann does, except for whole numbers a double cannot hold: a
// number written with a fraction or an exponent that is exactly a whole number of 64
// bits, 2^53 or more away from 0, is kept as that integer ("9223372036854775807.0"), not
// as the nearest double. Integer tokens beyond 64 bits stay doubles, as nlohmann reads
// them; the integer reader refuses those.
class ExactNumbers : public nlohmann::detail::json_sax_dom_parser<Value> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool number_float(double value, const std::string& token) {
        if (std::isfinite(value) && std::fabs(value) >= twoTo53) {
            bool negative = false;
            if (const auto whole = exactWhole(token, negative)) {
                if (!negative) return number_unsigned(*whole);
                return number_integer(static_cast<std::int64_t>(0 - *whole));
            }
        }
        return json_sax_dom_parser::number_float(value, token);
    }
};

// Parses with the exact whole numbers above; absent (or DecodeError when `raise`) for
// text that is not JSON.
std::optional<Value> parseExact(std::string_view text, bool raise) {
    Value result;
    ExactNumbers builder(result, raise);
    if (!Value::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return result;
}

}  // namespace

Value parse(std::string_view text, int depthLimit) {
    if (exceedsDepth(text, depthLimit)) throw DecodeError("the JSON is nested too deeply");
    try {
        if (auto value = parseExact(text, true)) return std::move(*value);
    } catch (const nlohmann::json::exception& e) {
        throw DecodeError(std::string("the data is not valid JSON: ") + e.what());
    }
    throw DecodeError("the data is not valid JSON");
}

Value parseObject(std::string_view text, int depthLimit) {
    Value v = parse(text, depthLimit);
    if (!v.is_object()) throw DecodeError("the JSON is not an object");
    return v;
}

std::optional<Value> tryParse(std::string_view text, int depthLimit) {
    if (exceedsDepth(text, depthLimit)) return std::nullopt;
    try {
        return parseExact(text, false);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

namespace {

// Copies the tree into a form nlohmann writes the way the platform does, and checks
// what JSON cannot hold.
Value prepared(const Value& v, int depth) {
    if (depth > maxDepth) throw EncodeError("the value is nested too deeply to write");
    switch (v.type()) {
    case Value::value_t::number_float: {
        double d = v.get<double>();
        if (!std::isfinite(d)) throw EncodeError("a number is not finite");
        // A whole number that 64 bits hold is written as the integer it is, which parsing
        // reads back as that integer; -0.0 is written as 0.
        if (d == std::trunc(d)) {
            if (d == 0) return Value(0);
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return Value(static_cast<std::int64_t>(d));
            if (d > 0 && d < 18446744073709551616.0) return Value(static_cast<std::uint64_t>(d));
        }
        return v;
    }
    case Value::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        if (!Text::isValidUtf8(s)) throw EncodeError("a text is not valid UTF-8");
        return v;
    }
    case Value::value_t::array: {
        Value out = Value::array();
        out.get_ref<Value::array_t&>().reserve(v.size());
        for (const auto& e : v) out.push_back(prepared(e, depth + 1));
        return out;
    }
    case Value::value_t::object: {
        Value out = Value::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!Text::isValidUtf8(it.key())) throw EncodeError("a key is not valid UTF-8");
            out[it.key()] = prepared(it.value(), depth + 1);
        }
        return out;
    }
    case Value::value_t::discarded:
        throw EncodeError("the value cannot be written");
    default:
        return v;
    }
}

std::string write(const Value& value, int indent) {
    Value ready = prepared(value, 0);
    try {
        return ready.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        throw EncodeError(e.what());
    }
}

}  // namespace

std::string writeCompact(const Value& value) { return write(value, -1); }
std::string writePretty(const Value& value) { return write(value, 2); }

std::optional<std::string> tryWriteCompact(const Value& value) {
    try {
        return writeCompact(value);
    } catch (const EncodeError&) {
        return std::nullopt;
    }
}

const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> string(const Value& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<double> number(const Value& value) {
    if (!value.is_number()) return std::nullopt;  // booleans are not numbers here
    return value.get<double>();
}

std::optional<bool> boolean(const Value& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::int64_t> integer(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        if (whole > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(whole);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Parsing keeps every exact whole number from 2^53 on as an integer, so a double
        // that far out stands for a number it cannot tell from its neighbours (an integer
        // token beyond 64 bits, a fraction lost in rounding): never read as a whole number.
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= twoTo53) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::int64_t> clampedInteger(const Value& value) {
    if (const auto exact = integer(value)) return exact;
    if (value.is_number_unsigned()) return INT64_MAX;
    if (value.is_number_float()) return Numbers::clampToInt64(std::trunc(value.get<double>()));
    return std::nullopt;
}

std::optional<std::vector<std::string>> stringArray(const Value& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& e : value) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<std::string> stringMember(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    return v ? string(*v) : std::nullopt;
}

std::optional<double> numberMember(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    return v ? number(*v) : std::nullopt;
}

std::optional<bool> booleanMember(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    return v ? boolean(*v) : std::nullopt;
}

// --- Strict field reading -------------------------------------------------------------

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::any: return "a value";
    case Kind::text: return "a string";
    case Kind::boolean: return "a boolean";
    case Kind::number: return "a number";
    case Kind::integer: return "an integer";
    case Kind::texts:
    case Kind::array: return "a list";
    case Kind::object: return "a JSON object";
    }
    return "a value";
}

std::string sentence(const FieldProblem& problem, Wording wording) {
    const std::string key = "\"" + std::string(problem.key) + "\"";
    if (problem.fault == FieldProblem::Fault::missing) return (wording == Wording::string ? "missing key " : "missing ") + key;
    const std::string_view kind =
        wording == Wording::text && problem.expected == Kind::text ? "a text" : kindName(problem.expected);
    std::string out = key + " is not " + std::string(kind);
    if (problem.fault == FieldProblem::Fault::wrongElement) out = key + " item " + std::to_string(problem.element) + ": " + out;
    return out;
}

FieldReader::FieldReader(const Value& object, Wording wording, Null null)
    : object_(object), wording_(wording), null_(null) {}

FieldReader::FieldReader(const Value& object, Raise raise, Null null) : object_(object), raise_(raise), null_(null) {}

void FieldReader::fail(const FieldProblem& problem) const {
    if (raise_) raise_(problem);
    throw DecodeError(sentence(problem, wording_));
}

const Value* FieldReader::optional(std::string_view key) const {
    return member(object_, key);
}

const Value& FieldReader::requiredOf(std::string_view key, Kind expected) const {
    if (object_.is_object()) {
        auto it = object_.find(key);
        if (it != object_.end() && !(it->is_null() && null_ == Null::missing)) return *it;
    }
    fail({FieldProblem::Fault::missing, key, expected});
}

const Value& FieldReader::required(std::string_view key) const {
    return requiredOf(key, Kind::any);
}

void FieldReader::check(const Value& value, std::string_view key, Kind expected) const {
    bool ok = true;
    switch (expected) {
    case Kind::any: break;
    case Kind::text: ok = value.is_string(); break;
    case Kind::boolean: ok = value.is_boolean(); break;
    case Kind::number: ok = value.is_number(); break;
    case Kind::integer: ok = Json::integer(value).has_value(); break;
    case Kind::texts:
        if (!value.is_array()) {
            ok = false;
            break;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_string()) fail({FieldProblem::Fault::wrongElement, key, Kind::text, i + 1});
        }
        break;
    case Kind::object: ok = value.is_object(); break;
    case Kind::array: ok = value.is_array(); break;
    }
    if (!ok) fail({FieldProblem::Fault::wrongKind, key, expected});
}

std::string FieldReader::asText(const Value& value, std::string_view key) const {
    check(value, key, Kind::text);
    return value.get<std::string>();
}

bool FieldReader::asBoolean(const Value& value, std::string_view key) const {
    check(value, key, Kind::boolean);
    return value.get<bool>();
}

double FieldReader::asNumber(const Value& value, std::string_view key) const {
    check(value, key, Kind::number);
    return value.get<double>();
}

std::int64_t FieldReader::asInteger(const Value& value, std::string_view key) const {
    check(value, key, Kind::integer);
    return *Json::integer(value);
}

std::vector<std::string> FieldReader::asTexts(const Value& value, std::string_view key) const {
    check(value, key, Kind::texts);
    return *stringArray(value);
}

const Value& FieldReader::asObject(const Value& value, std::string_view key) const {
    check(value, key, Kind::object);
    return value;
}

const Value& FieldReader::asArray(const Value& value, std::string_view key) const {
    check(value, key, Kind::array);
    return value;
}

std::string FieldReader::text(std::string_view key) const { return asText(requiredOf(key, Kind::text), key); }
bool FieldReader::boolean(std::string_view key) const { return asBoolean(requiredOf(key, Kind::boolean), key); }
double FieldReader::number(std::string_view key) const { return asNumber(requiredOf(key, Kind::number), key); }
std::int64_t FieldReader::integer(std::string_view key) const { return asInteger(requiredOf(key, Kind::integer), key); }
std::vector<std::string> FieldReader::texts(std::string_view key) const {
    return asTexts(requiredOf(key, Kind::texts), key);
}
const Value& FieldReader::object(std::string_view key) const { return asObject(requiredOf(key, Kind::object), key); }
const Value& FieldReader::array(std::string_view key) const { return asArray(requiredOf(key, Kind::array), key); }

std::optional<std::string> FieldReader::optionalText(std::string_view key) const {
    const Value* value = optional(key);
    if (!value) return std::nullopt;
    return asText(*value, key);
}

std::optional<bool> FieldReader::optionalBoolean(std::string_view key) const {
    const Value* value = optional(key);
    if (!value) return std::nullopt;
    return asBoolean(*value, key);
}

std::optional<double> FieldReader::optionalNumber(std::string_view key) const {
    const Value* value = optional(key);
    if (!value) return std::nullopt;
    return asNumber(*value, key);
}

std::optional<std::int64_t> FieldReader::optionalInteger(std::string_view key) const {
    const Value* value = optional(key);
    if (!value) return std::nullopt;
    return asInteger(*value, key);
}

std::optional<std::vector<std::string>> FieldReader::optionalTexts(std::string_view key) const {
    const Value* value = optional(key);
    if (!value) return std::nullopt;
    return asTexts(*value, key);
}

const Value* FieldReader::optionalObject(std::string_view key) const {
    const Value* value = optional(key);
    return value ? &asObject(*value, key) : nullptr;
}

const Value* FieldReader::optionalArray(std::string_view key) const {
    const Value* value = optional(key);
    return value ? &asArray(*value, key) : nullptr;
}

}  // namespace Platform::Json
