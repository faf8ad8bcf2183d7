#include "Platform/Json.hpp"

#include "Platform/Numbers.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // A written exponent beyond the token's length plus 20 moves any digits it has past
    // 64 bits (upwards) or below 1 (downwards): no whole number of 64 bits but 0.
    const auto farthest = static_cast<std::int64_t>(token.size()) + 20;
    bool beyond = false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        bool down = false;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) down = token[at++] == '-';
        std::int64_t written = 0;
        for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
            if (!beyond) written = written * 10 + (token[at] - '0');
            beyond = beyond || written > farthest;
        }
        exponent += down ? -written : written;
    }
    if (at != token.size() || digits.empty()) return std::nullopt;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    if (beyond) return std::nullopt;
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

// Builds the tree from the parser's events, as nlohmann's own reading would, except for
// whole numbers a double cannot hold: a number written with a fraction or an exponent
// that is exactly a whole number of 64 bits, 2^53 or more away from 0, is kept as that
// integer ("9223372036854775807.0"), not as the nearest double. Integer tokens beyond 64
// bits stay doubles, as nlohmann reads them; the integer reader refuses those.
class TreeBuilder final : public nlohmann::json_sax<Value> {
public:
    // Refuses a list or object that would nest deeper than `depthLimit` before it is
    // made: the tree never holds more than that, and the parser itself keeps its open
    // lists and objects in a list of its own, never on the stack.
    TreeBuilder(Value& root, int depthLimit) : root_(root), depthLimit_(depthLimit) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& token) override {
        if (std::isfinite(value) && std::fabs(value) >= twoTo53) {
            bool negative = false;
            if (const auto whole = exactWhole(token, negative)) {
                if (!negative) return number_unsigned(*whole);
                return number_integer(static_cast<std::int64_t>(0 - *whole));
            }
        }
        return add(value);
    }
    // Texts and keys are copied: moving them would take the parser's buffer, which would
    // then grow again from nothing for the next one.
    bool string(string_t& value) override { return add(std::as_const(value)); }
    bool binary(binary_t& value) override { return add(Value(std::move(value))); }

    bool start_object(std::size_t) override { return open(Value::value_t::object); }
    bool key(string_t& name) override {
        // A repeated key: the last value wins.
        member_ = &open_.back()->get_ref<Value::object_t&>()[std::as_const(name)];
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Value::value_t::array); }
    bool end_array() override {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const Value::exception& error) override {
        errorPosition_ = position;
        errorId_ = error.id;
        errorMessage_ = error.what();
        return false;
    }

    // Where the parser stopped (bytes read, the offending one included) and its account.
    std::size_t errorPosition() const { return errorPosition_; }
    int errorId() const { return errorId_; }
    const std::string& errorMessage() const { return errorMessage_; }
    // Whether reading stopped at a list or object deeper than the limit.
    bool tooDeep() const { return tooDeep_; }

private:
    bool open(Value::value_t kind) {
        if (static_cast<std::ptrdiff_t>(open_.size()) >= depthLimit_) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(place(kind));
        return true;
    }

    template <typename T>
    bool add(T&& value) {
        place(std::forward<T>(value));
        return true;
    }

    // Stores a value made from `value` where the text puts it: the whole tree, the next
    // element of the open list (made in place), or the member whose key came last. Its
    // place in the tree.
    template <typename T>
    Value* place(T&& value) {
        if (open_.empty()) {
            root_ = Value(std::forward<T>(value));
            return &root_;
        }
        Value& parent = *open_.back();
        if (parent.is_array()) {
#if JSON_DIAGNOSTICS
            // Each value knows its parent: the tree's own insertion keeps that right.
            parent.push_back(Value(std::forward<T>(value)));
            return &parent.back();
#else
            return &parent.get_ref<Value::array_t&>().emplace_back(std::forward<T>(value));
#endif
        }
        *member_ = Value(std::forward<T>(value));
        return member_;
    }

    Value& root_;
    const int depthLimit_;
    std::vector<Value*> open_;  // the objects and lists being read, innermost last
    Value* member_ = nullptr;
    bool tooDeep_ = false;
    std::size_t errorPosition_ = 0;
    int errorId_ = 0;
    std::string errorMessage_;
};

// A token as nlohmann names it ("number literal", "']'") in our words.
std::string tokenInWords(std::string_view token) {
    if (token == "number literal") return "a number";
    if (token == "string literal") return "a string";
    if (token == "true literal") return "true";
    if (token == "false literal") return "false";
    if (token == "null literal") return "null";
    if (token == "'[', '{', or a literal") return "a value";
    return std::string(token);
}

// What nlohmann found wrong ("syntax error while parsing value - invalid literal; last
// read: 'x'", or its exception `id` of another kind), told in this library's words. `nul`:
// the offending byte is a NUL, which nlohmann reads as the end of the text.
std::string problemInWords(std::string_view message, int id, bool nul) {
    if (id == 406) return "a number is out of range";  // too large for a double
    const auto dash = message.find(" - ");
    std::string_view what = dash == std::string_view::npos ? message : message.substr(dash + 3);
    const auto contains = [&](std::string_view part) { return what.find(part) != std::string_view::npos; };
    // The lexer's own findings, followed by the bytes it read (left out: they are the text's).
    if (const auto read = what.find("; last read: "); read != std::string_view::npos) {
        what = what.substr(0, read);
        if (contains("missing closing quote")) return "a string is not closed";
        if (contains("control character")) return "a control character in a string is not escaped";
        if (contains("after backslash")) return "a backslash in a string starts no escape";
        if (contains("4 hex digits")) return "\\u in a string is not followed by four hexadecimal digits";
        if (contains("surrogate")) return "a string holds half of a surrogate pair";
        if (contains("UTF-8")) return "a string is not valid UTF-8";
        if (contains("invalid number")) return "a number is malformed";
        if (contains("invalid literal")) return "an unknown word or character";
        if (contains("BOM")) return "the byte order mark is incomplete";
        return "this is not JSON";
    }
    // The parser's: "unexpected <token>; expected <token>".
    constexpr std::string_view unexpected = "unexpected ";
    constexpr std::string_view expected = "; expected ";
    if (what.substr(0, unexpected.size()) != unexpected) return "this is not JSON";
    what.remove_prefix(unexpected.size());
    const auto split = what.find(expected);
    const std::string_view found = what.substr(0, split);
    const std::string_view wanted = split == std::string_view::npos ? "" : what.substr(split + expected.size());
    if (found == "end of input" && !nul) return "the text ends before the value does";
    if (wanted == "end of input") return "more text follows the value";
    const std::string foundWords = nul ? "a NUL byte" : tokenInWords(found);
    if (wanted.empty()) return "unexpected " + foundWords;
    std::string wantedWords = tokenInWords(wanted);
    if (wanted == "string literal") wantedWords = "a key";  // only keys are asked for as strings
    if (wanted == "']'" || wanted == "'}'") wantedWords = "',' or " + wantedWords;
    return foundWords + " where " + wantedWords + " belongs";
}

constexpr auto none = std::string_view::npos;

// The end of the token at `at` as nlohmann reads it when the token is well formed; `none`
// when it is not, or is no token (an unknown character, a NUL byte).
std::size_t tokenEnd(std::string_view text, std::size_t at) {
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    const auto digits = [&](std::size_t i) {
        if (!digit(i)) return none;
        while (digit(i)) ++i;
        return i;
    };
    switch (text[at]) {
    case '[': case ']': case '{': case '}': case ':': case ',': return at + 1;
    case 't': return text.substr(at, 4) == "true" ? at + 4 : none;
    case 'f': return text.substr(at, 5) == "false" ? at + 5 : none;
    case 'n': return text.substr(at, 4) == "null" ? at + 4 : none;
    case '"':
        for (std::size_t i = at + 1; i < text.size(); i += text[i] == '\\' ? 2 : 1)
            if (text[i] == '"') return i + 1;
        return none;
    case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        std::size_t i = at + (text[at] == '-');
        if (!digit(i)) return none;
        i = text[i] == '0' ? i + 1 : digits(i);
        if (i < text.size() && text[i] == '.' && (i = digits(i + 1)) == none) return none;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            i = digits(i);
        }
        return i;
    }
    default: return none;
    }
}

// Inside the string at `start`, where the thing at fault at byte `last` starts, for a
// problem `what` (nlohmann's words): an escape at its backslash (a high surrogate that no
// low one follows at its own), a UTF-8 sequence at its first byte, a control character
// where it is.
std::size_t placeInString(std::string_view text, std::size_t start, std::size_t last, std::string_view what) {
    if (what.find("must be escaped") != none) return last;
    if (what.find("UTF-8") != none) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        for (std::size_t i = last; i > start + 1 && last - i < 3 && byte(i - 1) >= 0x80; --i) {
            const unsigned char lead = byte(i - 1);
            if (lead < 0xC0) continue;  // a continuation byte
            const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            return i - 1 + length > last ? i - 1 : last;
        }
        return last;
    }
    // The escapes before the offending byte: the last one, and the one before it. The
    // offending byte itself starts none, even when it is a backslash: it is what cut the
    // escape at fault short, as the one of a newline cuts "u12" in a four-digit escape.
    std::size_t escape = last, before = last;
    for (std::size_t i = start + 1; i < last && i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        before = escape;
        escape = i++;
    }
    if (what.find("must be followed by U+DC00") != none && escape + 5 >= last) return before;
    return escape;
}

// Where the text a parse error is about starts: the token the parser did not expect; the
// number, word or string that is malformed, out of range or not closed; inside a string,
// what is at fault there. `last` is the last byte the parser read (the text's size when it
// read to the end), `message` nlohmann's account.
std::size_t problemStart(std::string_view text, std::size_t last, std::string_view message) {
    std::size_t at = 0;
    if (!text.empty() && text[0] == '\xEF') {
        if (text.substr(0, 3) != "\xEF\xBB\xBF") return 0;
        at = 3;
    }
    // Every token before the offending one is well formed: reads them as nlohmann does.
    for (;;) {
        at = std::min(text.find_first_not_of(" \t\n\r", at), text.size());
        if (at >= last) return at;
        const std::size_t end = tokenEnd(text, at);
        if (end == none || end > last) break;
        at = end;
    }
    // The lexer's account, without the bytes it read, which are the text's.
    const std::string_view account = message.substr(0, message.find("; last read: "));
    const auto inString = account.find("invalid string: ");
    if (text[at] != '"' || inString == none || account.find("missing closing quote") != none) return at;
    return placeInString(text, at, last, account.substr(inString));
}

// "line 2, column 5: " for the byte at `offset` (or the end of the text), counting both
// from 1 and columns in bytes.
std::string placeOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const auto lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
    const auto lines = std::count(before.begin(), before.end(), '\n');
    return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column) + ": ";
}

// The value of a whole JSON text, with the exact whole numbers above; absent for text that
// is not one or nests deeper than `depthLimit`, with the whole sentence in `problem` when
// it is given. The whole length is read: a NUL byte is no end of the text.
std::optional<Value> read(std::string_view text, int depthLimit, std::string* problem) {
    Value result;
    TreeBuilder builder(result, depthLimit);
    if (!Value::sax_parse(text.begin(), text.end(), &builder)) {
        if (problem && builder.tooDeep()) {
            *problem = "the JSON is nested too deeply";
        } else if (problem) {
            const std::size_t last = std::min(builder.errorPosition() == 0 ? 0 : builder.errorPosition() - 1, text.size());
            const bool nul = last < text.size() && text[last] == '\0';
            *problem = "the data is not valid JSON: " + placeOf(text, problemStart(text, last, builder.errorMessage())) +
                       problemInWords(builder.errorMessage(), builder.errorId(), nul);
        }
        return std::nullopt;
    }
    // nlohmann stops at a NUL byte as at the end of the text. One inside a string or before
    // the value ends is an error it reports; one it accepted comes after the value.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        if (problem) *problem = "the data is not valid JSON: " + placeOf(text, nul) + "more text follows the value";
        return std::nullopt;
    }
    return result;
}

}  // namespace

Value parse(std::string_view text, int depthLimit) {
    std::string problem;
    if (auto value = read(text, depthLimit, &problem)) return std::move(*value);
    throw DecodeError(problem);
}

Value parseObject(std::string_view text, int depthLimit) {
    Value v = parse(text, depthLimit);
    if (!v.is_object()) throw DecodeError("the JSON is not an object");
    return v;
}

std::optional<Value> tryParse(std::string_view text, int depthLimit) { return read(text, depthLimit, nullptr); }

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
