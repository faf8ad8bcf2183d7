#include "Platform/Json.hpp"

#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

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

Value parse(std::string_view text, int depthLimit) {
    if (exceedsDepth(text, depthLimit)) throw DecodeError("the JSON is nested too deeply");
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw DecodeError(std::string("the data is not valid JSON: ") + e.what());
    }
}

Value parseObject(std::string_view text, int depthLimit) {
    Value v = parse(text, depthLimit);
    if (!v.is_object()) throw DecodeError("the JSON is not an object");
    return v;
}

std::optional<Value> tryParse(std::string_view text, int depthLimit) {
    if (exceedsDepth(text, depthLimit)) return std::nullopt;
    Value v = Value::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

namespace {

constexpr double twoTo53 = 9007199254740992.0;

// Copies the tree into a form nlohmann writes the way the platform does, and checks
// what JSON cannot hold.
Value prepared(const Value& v, int depth) {
    if (depth > maxDepth) throw EncodeError("the value is nested too deeply to write");
    switch (v.type()) {
    case Value::value_t::number_float: {
        double d = v.get<double>();
        if (!std::isfinite(d)) throw EncodeError("a number is not finite");
        if (d == std::trunc(d) && std::fabs(d) < twoTo53) {
            if (d == 0) return Value(0);  // -0.0 is written as 0
            return Value(static_cast<std::int64_t>(d));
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
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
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

}  // namespace Platform::Json
