#pragma once
// JSON reading and writing with the rules outside input needs: a depth bound before
// any tree is built, strict kinds (a boolean is never a number), and writing that
// refuses what JSON cannot hold (NaN, infinity, ill-formed UTF-8) instead of
// quietly writing null. Only this forward declaration is included widely; sources
// that build trees include <nlohmann/json.hpp> themselves.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Json {

using Value = nlohmann::json;

constexpr int maxDepth = 512;

// The project-wide decoding failure: input that is not JSON, too deep, or of the
// wrong shape. what() is a short reason.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writing failed: a number that is not finite or a text that is not UTF-8.
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a whole JSON text (any top-level kind). Throws DecodeError.
Value parse(std::string_view text, int depthLimit = maxDepth);
// Parses and requires a top-level object. Throws DecodeError.
Value parseObject(std::string_view text, int depthLimit = maxDepth);
std::optional<Value> tryParse(std::string_view text, int depthLimit = maxDepth);
// True when the text nests arrays/objects deeper than the limit (strings are skipped).
bool exceedsDepth(std::string_view text, int depthLimit = maxDepth);

// Compact form: sorted keys, no spaces, "/" not escaped, whole numbers below 2^53
// written without a fraction. Throws EncodeError.
std::string writeCompact(const Value& value);
// Pretty form with sorted keys and two-space indentation. Throws EncodeError.
std::string writePretty(const Value& value);
std::optional<std::string> tryWriteCompact(const Value& value);

// --- Strict reads: absent when missing, null or of another kind ---------------------
// A member of an object; nullptr when the value is not an object, the key is missing
// or its value is null.
const Value* member(const Value& object, std::string_view key);
std::optional<std::string> string(const Value& value);
std::optional<double> number(const Value& value);       // integers and floats, never booleans
std::optional<bool> boolean(const Value& value);        // true/false only
std::optional<std::int64_t> integer(const Value& value);  // whole numbers that fit, never booleans
// All elements must be texts: one element of another kind makes the whole list absent.
std::optional<std::vector<std::string>> stringArray(const Value& value);

std::optional<std::string> stringMember(const Value& object, std::string_view key);
std::optional<double> numberMember(const Value& object, std::string_view key);
std::optional<bool> booleanMember(const Value& object, std::string_view key);

}  // namespace Platform::Json
