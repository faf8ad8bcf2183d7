#pragma once
// JSON reading and writing with the rules outside input needs: a depth bound before
// any tree is built, strict kinds (a boolean is never a number), and writing that
// refuses what JSON cannot hold (NaN, infinity, ill-formed UTF-8) instead of
// quietly writing null. Only this forward declaration is included widely; sources
// that build trees include <nlohmann/json.hpp> themselves.
#include "Platform/Export.hpp"
#include "Platform/JsonAbi.hpp"
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The library's functions take and give nlohmann's values, whose namespace is named after
// nlohmann-json's version and a few settings: a program compiled with another version, or
// with JSON_DIAGNOSTICS or another of those settings changed, would name functions the
// library does not have and fail to link. It fails here instead, saying why.
#if NLOHMANN_JSON_VERSION_MAJOR * 100 + NLOHMANN_JSON_VERSION_MINOR >= 312 && defined(JSON_DIAGNOSTIC_POSITIONS) && \
    JSON_DIAGNOSTIC_POSITIONS
#define ORVO_JSON_HOST_DIAGNOSTIC_POSITIONS 1  // a setting of nlohmann-json 3.12 on
#else
#define ORVO_JSON_HOST_DIAGNOSTIC_POSITIONS 0
#endif
#if NLOHMANN_JSON_VERSION_MAJOR != ORVO_JSON_VERSION_MAJOR || NLOHMANN_JSON_VERSION_MINOR != ORVO_JSON_VERSION_MINOR || \
    NLOHMANN_JSON_VERSION_PATCH != ORVO_JSON_VERSION_PATCH || !JSON_DIAGNOSTICS != !ORVO_JSON_DIAGNOSTICS ||           \
    !JSON_USE_LEGACY_DISCARDED_VALUE_COMPARISON != !ORVO_JSON_USE_LEGACY_DISCARDED_VALUE_COMPARISON ||                \
    !NLOHMANN_JSON_NAMESPACE_NO_VERSION != !ORVO_JSON_NAMESPACE_NO_VERSION ||                                          \
    ORVO_JSON_HOST_DIAGNOSTIC_POSITIONS != ORVO_JSON_DIAGNOSTIC_POSITIONS
static_assert(false, "libOrvoRuntime was built with " ORVO_JSON_ABI
                     ": a program using it must include that nlohmann-json version with the same settings");
#endif
#undef ORVO_JSON_HOST_DIAGNOSTIC_POSITIONS

ORVO_EXPORT_BEGIN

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

// Parses a whole JSON text (any top-level kind): one value, with only white space around
// it, in the whole given length (a NUL byte ends nothing). Throws DecodeError: "the JSON is
// nested too deeply" past the depth limit, refused before the tree grows that deep; for a
// text that is not JSON "the data is not valid JSON: line 1, column 5: " and what is wrong
// there. The place is where the offending token starts (a value or mark where another
// belongs, a malformed number or word, a string not closed), inside a string where the
// escape or character at fault starts; columns count bytes. A number beyond the range of a
// double is refused as "a number is out of range"; one too small for it reads as 0.
Value parse(std::string_view text, int depthLimit = maxDepth);
// Parses and requires a top-level object. Throws DecodeError.
Value parseObject(std::string_view text, int depthLimit = maxDepth);
std::optional<Value> tryParse(std::string_view text, int depthLimit = maxDepth);
// True when the text nests arrays/objects deeper than the limit (strings are skipped).
bool exceedsDepth(std::string_view text, int depthLimit = maxDepth);

// Compact form: sorted keys, no spaces, "/" not escaped, whole numbers that 64 bits
// hold written without a fraction. Throws EncodeError.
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
// Whole numbers that fit 64 bits, read exactly: integer tokens as they are, a number
// written with a fraction or an exponent only when it is exactly such a whole number
// ("9223372036854775807.0"); never booleans, never a token beyond 64 bits
// (-9223372036854775809 is not -2^63).
std::optional<std::int64_t> integer(const Value& value);
// A number as a whole number, for readers that take any number: exact whole numbers as
// integer() reads them, fractions cut toward zero, values beyond 64 bits (1e300,
// 18446744073709551615) held at the ends of the range; absent when it is no number.
std::optional<std::int64_t> clampedInteger(const Value& value);
// All elements must be texts: one element of another kind makes the whole list absent.
std::optional<std::vector<std::string>> stringArray(const Value& value);

std::optional<std::string> stringMember(const Value& object, std::string_view key);
std::optional<double> numberMember(const Value& object, std::string_view key);
std::optional<bool> booleanMember(const Value& object, std::string_view key);

// --- Strict field reading -------------------------------------------------------------
// A record decoder reads each member as the kind it needs. A member that is missing, or
// of another kind, is a failure naming the key and what was expected; a boolean is never
// a number. The decoder chooses the wording, or builds its own error for each problem,
// so each keeps its own sentences and exception type.

enum class Kind {
    any,      // any value
    text,
    boolean,
    number,   // integers and floats
    integer,  // whole numbers that fit 64 bits, written with or without a fraction
    texts,    // a list whose elements are all texts
    object,
    array,
};

struct FieldProblem {
    enum class Fault {
        missing,       // the key is absent (or null, where null counts as missing)
        wrongKind,     // the value is not of the expected kind
        wrongElement,  // an element of a list of texts is not a text
    };
    Fault fault;
    std::string_view key;
    Kind expected;            // wrongElement: Kind::text
    std::size_t element = 0;  // wrongElement: the element's position, from 1
};

// "a value", "a string", "a boolean", "a number", "an integer", "a list" (texts and
// arrays), "a JSON object".
std::string_view kindName(Kind kind);

// The two wordings the decoders use:
//   string:  missing key "k" · "k" is not a string · "k" item 2: "k" is not a string
//   text:    missing "k"     · "k" is not a text   · "k" item 2: "k" is not a text
// Other kinds are named by kindName in both.
enum class Wording { string, text };
std::string sentence(const FieldProblem& problem, Wording wording = Wording::string);

class FieldReader {
public:
    // Builds and throws the decoder's own error for a problem. It must not return: should
    // it return, the reader throws DecodeError with the standard sentence.
    using Raise = void (*)(const FieldProblem& problem);
    // How a required member that is null counts: as missing, or as a value of the wrong
    // kind. An optional member that is null is always absent.
    enum class Null { missing, wrongKind };

    // Throws DecodeError with sentence(problem, wording).
    explicit FieldReader(const Value& object, Wording wording = Wording::string, Null null = Null::missing);
    FieldReader(const Value& object, Raise raise, Null null = Null::missing);

    // A value that is not an object has no members.
    const Value& required(std::string_view key) const;
    // nullptr when the key is missing or its value is null.
    const Value* optional(std::string_view key) const;

    std::string text(std::string_view key) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::vector<std::string> texts(std::string_view key) const;
    std::optional<std::vector<std::string>> optionalTexts(std::string_view key) const;
    const Value& object(std::string_view key) const;
    const Value* optionalObject(std::string_view key) const;
    const Value& array(std::string_view key) const;
    const Value* optionalArray(std::string_view key) const;

    // The same checks on a value already at hand (a list element, a map's value), with
    // failures named by key.
    std::string asText(const Value& value, std::string_view key) const;
    bool asBoolean(const Value& value, std::string_view key) const;
    double asNumber(const Value& value, std::string_view key) const;
    std::int64_t asInteger(const Value& value, std::string_view key) const;
    std::vector<std::string> asTexts(const Value& value, std::string_view key) const;
    const Value& asObject(const Value& value, std::string_view key) const;
    const Value& asArray(const Value& value, std::string_view key) const;

private:
    [[noreturn]] void fail(const FieldProblem& problem) const;
    const Value& requiredOf(std::string_view key, Kind expected) const;
    void check(const Value& value, std::string_view key, Kind expected) const;

    const Value& object_;
    Raise raise_ = nullptr;
    Wording wording_ = Wording::string;
    Null null_;
};

}  // namespace Platform::Json

ORVO_EXPORT_END
