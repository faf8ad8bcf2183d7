/*
 * Checks JSON reading and writing, from raw text up to typed fields of an object. Text passes a
 * depth check first, then parsing, whose errors name the line, the column and what was wrong. The
 * parsed value is then read strictly by kind, either through free functions that return nothing on
 * a mismatch or through a field reader that throws. Expected messages are compared word for word,
 * so a change of wording has to be made here too.
 */
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace Json = Platform::Json;

namespace {

// Returns the error's text, or "" when the text parses, so a table can hold both outcomes as
// strings. Only DecodeError is caught; another kind of exception leaves the helper and fails the
// test.
std::string parseFailure(std::string_view text, int depthLimit = Json::maxDepth) {
    try {
        (void)Json::parse(text, depthLimit);
    } catch (const Json::DecodeError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(Json, DepthLimitIsCheckedBeforeParsing) {
    // One level more than allowed, and properly closed, so depth is the only reason to refuse it.
    std::string deep(Json::maxDepth + 1, '[');
    deep += std::string(Json::maxDepth + 1, ']');
    EXPECT_THROW(Json::parse(deep), Json::DecodeError);
    EXPECT_FALSE(Json::tryParse(deep));
    // Exactly maxDepth levels still pass.
    std::string ok(Json::maxDepth, '[');
    ok += std::string(Json::maxDepth, ']');
    EXPECT_NO_THROW(Json::parse(ok));
    // Brackets inside strings do not count.
    EXPECT_FALSE(Json::exceedsDepth("\"" + std::string(1000, '[') + "\""));
    // Hostile depth never overflows the stack.
    EXPECT_FALSE(Json::tryParse(std::string(1000000, '[')));
    std::string objects;
    // None of these objects is closed, so the text is also cut short. The expected message names
    // the nesting, which shows that depth is judged before syntax.
    for (int i = 0; i < 1000000; ++i) objects += "{\"a\":";
    EXPECT_EQ(parseFailure(objects), "the JSON is nested too deeply");
    // Lists and objects both count, siblings do not add up, brackets in texts do not count.
    const std::pair<std::string_view, bool> limitOfTwo[] = {
        {"[[],[],{\"a\":1}]", true},
        {"{\"a\":{\"b\":1},\"c\":[1,[2]]}", false},
        {"[\"[[[\",{\"{{\":\"]]\"}]", true},
        {"[[[]]]", false},
        {"{\"a\":[{}]}", false},
    };
    // With a limit of 2, {"a":{"b":1},"c":[1,[2]]} fails at [2], the third level, while the three
    // siblings in the first text all sit on level two.
    for (const auto& [text, fits] : limitOfTwo) {
        EXPECT_EQ(Json::tryParse(text, 2).has_value(), fits) << text;
        // The same limit goes through both entry points, so the throwing and the optional reader
        // have to agree.
        EXPECT_EQ(parseFailure(text, 2), fits ? "" : "the JSON is nested too deeply") << text;
    }
}

TEST(Json, ParseErrorsAndTopLevelObjects) {
    EXPECT_THROW(Json::parse("{"), Json::DecodeError);
    EXPECT_THROW(Json::parse("\"\xFF\""), Json::DecodeError);
    // A list and a number are valid JSON, but parseObject demands an object at the top.
    EXPECT_THROW(Json::parseObject("[1]"), Json::DecodeError);
    EXPECT_THROW(Json::parseObject("5"), Json::DecodeError);
    EXPECT_EQ(Json::parseObject("{\"a\":1}")["a"], 1);
}

TEST(Json, SyntaxErrorsSayWhereAndWhat) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{"sv, "line 1, column 2: the text ends before the value does"},
        {""sv, "line 1, column 1: the text ends before the value does"},
        {"[1,\n2,\n"sv, "line 3, column 1: the text ends before the value does"},
        {"[1,]"sv, "line 1, column 4: ']' where a value belongs"},
        {"{\"a\" 1}"sv, "line 1, column 6: a number where ':' belongs"},
        {"{\"a\":1,}"sv, "line 1, column 8: '}' where a key belongs"},
        {"[1 2]"sv, "line 1, column 4: a number where ',' or ']' belongs"},
        {"{\"a\":1]"sv, "line 1, column 7: ']' where ',' or '}' belongs"},
        {"01"sv, "line 1, column 2: more text follows the value"},
        {"tru"sv, "line 1, column 1: an unknown word or character"},
        {"[1, tx]"sv, "line 1, column 5: an unknown word or character"},
        {"[truex]"sv, "line 1, column 6: an unknown word or character"},
        {"[\"a\", \"abc"sv, "line 1, column 7: a string is not closed"},
        {"\"missing closing quote\x01\""sv, "line 1, column 23: a control character in a string is not escaped"},
        {"[\"a\nb\"]"sv, "line 1, column 4: a control character in a string is not escaped"},
        // Inside a string, the escape or the character at fault.
        {"\"a\\x\""sv, "line 1, column 3: a backslash in a string starts no escape"},
        {"\"a\\\\\\u12\""sv, "line 1, column 5: \\u in a string is not followed by four hexadecimal digits"},
        {"\"\\ud800\\u12\""sv, "line 1, column 8: \\u in a string is not followed by four hexadecimal digits"},
        // Cut short by another escape: still the \u's own backslash.
        {"\"\\u12\\n\""sv, "line 1, column 2: \\u in a string is not followed by four hexadecimal digits"},
        {"[\"\\u00e\\\\\"]"sv, "line 1, column 3: \\u in a string is not followed by four hexadecimal digits"},
        {"\"\\ud800\\u12\\n\""sv, "line 1, column 8: \\u in a string is not followed by four hexadecimal digits"},
        {"\"\\udc00\""sv, "line 1, column 2: a string holds half of a surrogate pair"},
        {"\"\\ud800x\""sv, "line 1, column 2: a string holds half of a surrogate pair"},
        {"\"\\ud800\\n\""sv, "line 1, column 2: a string holds half of a surrogate pair"},
        {"\"\\ud800\\ud800\""sv, "line 1, column 2: a string holds half of a surrogate pair"},
        {"\"\xFF\""sv, "line 1, column 2: a string is not valid UTF-8"},
        {"\"\xC3\xA9\xE0\x80\""sv, "line 1, column 4: a string is not valid UTF-8"},
        {"\"\xF0\x9F\x98x\""sv, "line 1, column 2: a string is not valid UTF-8"},
        {"1."sv, "line 1, column 1: a number is malformed"},
        {"[-]"sv, "line 1, column 2: a number is malformed"},
        {"[1, 2e+]"sv, "line 1, column 5: a number is malformed"},
        {"\xEF\xBB"sv, "line 1, column 1: the byte order mark is incomplete"},
        {"[1,\0]"sv, "line 1, column 4: a NUL byte where a value belongs"},
        {"\"a\0\""sv, "line 1, column 3: a control character in a string is not escaped"},
    };
    for (const auto& [text, problem] : cases) {
        EXPECT_EQ(parseFailure(text), "the data is not valid JSON: " + std::string(problem)) << text;
        EXPECT_FALSE(Json::tryParse(text)) << text;
    }
}

// The place is where the offending token starts, however long it is; columns count bytes.
TEST(Json, SyntaxErrorsPointAtTheStartOfTheOffendingToken) {
    // Far longer than any message needs, this string would shift the column if the place were
    // taken from where the token ends.
    const std::string longText(5000, 'x');
    // Bytes and characters part ways in the entry with an accented letter: the letter takes
    // columns 3 and 4, so the second string starts at 7, not 6. The byte order mark likewise takes
    // columns 1 to 3. In "[1-2]" the minus sign begins a new number, so the fault is at column 3.
    const std::pair<std::string, std::string_view> cases[] = {
        {"{\"a\":1 \"" + longText + "\":2}", "line 1, column 8: a string where ',' or '}' belongs"},
        {"[1 234567890]", "line 1, column 4: a number where ',' or ']' belongs"},
        {"[1-2]", "line 1, column 3: a number where ',' or ']' belongs"},
        {"[0.5e-3 1]", "line 1, column 9: a number where ',' or ']' belongs"},
        {"{\"a\" false}", "line 1, column 6: false where ':' belongs"},
        {"[null null]", "line 1, column 7: null where ',' or ']' belongs"},
        {"{\"a\":1}}", "line 1, column 8: more text follows the value"},
        {"{\n  \"a\": 1\n  \"bb\": 2\n}", "line 3, column 3: a string where ',' or '}' belongs"},
        {"[\"\xC3\xA9\" \"x\"]", "line 1, column 7: a string where ',' or ']' belongs"},
        {"\xEF\xBB\xBF[1 true]", "line 1, column 7: true where ',' or ']' belongs"},
        {"[\"a\\\"\\\\\" \"" + longText + "\"]", "line 1, column 10: a string where ',' or ']' belongs"},
    };
    for (const auto& [text, problem] : cases) {
        EXPECT_EQ(parseFailure(text), "the data is not valid JSON: " + std::string(problem)) << text.substr(0, 40);
    }
}

// A number beyond the range of a double is refused, saying so where it starts.
TEST(Json, NumbersBeyondADoubleAreOutOfRange) {
    // The largest double is about 1.8e308. The entries pass it by exponent or by sheer number of
    // digits, with either sign, and one of them starts on a later line.
    const std::pair<std::string, std::string_view> cases[] = {
        {"1e400", "line 1, column 1"},
        {"[1, -1.5E+309]", "line 1, column 5"},
        {"{\"n\":\n  " + std::string(400, '9') + "}", "line 2, column 3"},
        {"-1" + std::string(400, '0') + ".5", "line 1, column 1"},
    };
    for (const auto& [text, place] : cases) {
        EXPECT_EQ(parseFailure(text), "the data is not valid JSON: " + std::string(place) + ": a number is out of range")
            << text.substr(0, 40);
        EXPECT_FALSE(Json::tryParse(text)) << text.substr(0, 40);
    }
    // A number too small for a double is read as 0, as nlohmann reads it.
    EXPECT_EQ(Json::parse("1e-400").get<double>(), 0.0);
}

TEST(Json, OnlyWhiteSpaceFollowsTheValue) {
    using namespace std::string_view_literals;
    // The whole given length is read: a NUL byte does not end the text.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"[1]\0garbage"sv, "line 1, column 4"},
        {"{\"a\":1}\0{\"b\":2}"sv, "line 1, column 8"},
        {"1\0"sv, "line 1, column 2"},
        {"true\0false"sv, "line 1, column 5"},
        {"[1] \n\0"sv, "line 2, column 1"},
        {"[1]2"sv, "line 1, column 4"},
        {"{} {}"sv, "line 1, column 4"},
    };
    for (const auto& [text, place] : refused) {
        EXPECT_EQ(parseFailure(text), "the data is not valid JSON: " + std::string(place) + ": more text follows the value")
            << text;
        EXPECT_FALSE(Json::tryParse(text)) << text;
    }
    // Spaces, tabs, carriage returns and line feeds may surround the value on both sides.
    EXPECT_EQ(Json::parse(" \t\r\n[1] \t\r\n"), Json::Value({1}));
    // A NUL is allowed inside a string when it is written as an escape, and the result keeps all
    // three characters.
    EXPECT_EQ(Json::parse("\"a\\u0000b\"").get<std::string>(), "a\0b"sv);
}

TEST(Json, StrictKinds) {
    auto v = Json::parse(R"({"b":true,"n":1,"f":2.5,"s":"x","z":null,"l":["a",1],"m":["a","b"],"big":1e300})");
    // No kind is converted into another: true is not read as 1, nor 1 as true. A mismatch gives an
    // empty result instead of an exception.
    EXPECT_FALSE(Json::numberMember(v, "b"));
    EXPECT_FALSE(Json::integer(v["b"]));
    EXPECT_FALSE(Json::booleanMember(v, "n"));
    EXPECT_EQ(Json::numberMember(v, "n"), 1.0);
    EXPECT_EQ(Json::numberMember(v, "f"), 2.5);
    EXPECT_FALSE(Json::integer(v["f"]));
    // 1e300 is a whole number but lies far outside 64 bits, so it is no integer here.
    EXPECT_FALSE(Json::integer(v["big"]));
    EXPECT_EQ(Json::booleanMember(v, "b"), true);
    EXPECT_EQ(Json::stringMember(v, "s"), "x");
    // A null member and a missing one look the same to the caller: both give a null pointer.
    EXPECT_EQ(Json::member(v, "z"), nullptr);
    EXPECT_EQ(Json::member(v, "missing"), nullptr);
    EXPECT_FALSE(Json::stringArray(v["l"]));  // one element of another kind: the whole list is absent
    EXPECT_EQ(Json::stringArray(v["m"]), (std::vector<std::string>{"a", "b"}));
}

TEST(Json, WholeNumbersAreReadExactly) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // The text is parsed once and read in two ways. The exact reading is empty unless the number
    // is a whole one that fits 64 bits. The clamped reading accepts any number, drops a fraction
    // towards zero and stops at the nearest end of the range; only values that are not numbers
    // leave it empty.
    struct Case {
        std::string text;
        std::optional<std::int64_t> exact, clamped;
    };
    // Long digit strings whose exponent moves the point back over them.
    const auto zeros = [](std::size_t count) { return std::string(count, '0'); };
    // 9007199254740993 is 2^53 + 1, which no double can hold, so reading it exactly means working
    // from the digits. With .5 added the exact reading is empty, and the clamped one gives
    // 9007199254740994, the nearest double. In the first long entry the 1 stands at decimal place
    // 99990, so the exponent 100006 makes it 10^16. Of the last two, e-12 leaves 10^18, which
    // fits, and e-10 leaves 10^20, which does not.
    const Case cases[] = {
        {"-9223372036854775808", lowest, lowest},
        {"9223372036854775807", highest, highest},
        // Integer tokens just outside 64 bits are not the nearest end.
        {"-9223372036854775809", std::nullopt, lowest},
        {"9223372036854775808", std::nullopt, highest},
        {"18446744073709551616", std::nullopt, highest},
        // Written with a fraction or an exponent: exactly that whole number, or nothing.
        {"9223372036854775807.0", highest, highest},
        {"-9223372036854775808.000", lowest, lowest},
        {"9007199254740993.0", 9007199254740993, 9007199254740993},
        {"92233720368547758.07e2", highest, highest},
        {"1.5e3", 1500, 1500},
        {"3.0", 3, 3},
        {"-0.0", 0, 0},
        {"9223372036854775808.0", std::nullopt, highest},
        {"-9223372036854775808.5", std::nullopt, lowest},
        {"9007199254740993.5", std::nullopt, 9007199254740994},
        {"2.5", std::nullopt, 2},
        {"-2.5", std::nullopt, -2},
        {"1e300", std::nullopt, highest},
        {"-1e-300", std::nullopt, 0},
        {"true", std::nullopt, std::nullopt},
        {"\"1\"", std::nullopt, std::nullopt},
        {"0." + zeros(99989) + "1e100006", 10000000000000000, 10000000000000000},
        {"1" + zeros(100019) + "e-100001", 1000000000000000000, 1000000000000000000},
        {"-1" + zeros(100019) + "e-100002", -100000000000000000, -100000000000000000},
        {"0." + zeros(100001) + "1e100020", 1000000000000000000, 1000000000000000000},
        {"1" + zeros(30) + "e-12", 1000000000000000000, 1000000000000000000},
        {"1" + zeros(30) + "e-10", std::nullopt, highest},
    };
    for (const auto& c : cases) {
        // Some texts have over 100000 digits, so a failure prints only the first 40 characters.
        const std::string shown = c.text.substr(0, 40);
        const Json::Value value = Json::parse(c.text);
        EXPECT_EQ(Json::integer(value), c.exact) << shown;
        EXPECT_EQ(Json::clampedInteger(value), c.clamped) << shown;
        // Both entry points must build the same value, not merely both accept the text.
        EXPECT_EQ(Json::tryParse(c.text), value) << shown;
    }
    // Every other number keeps its value, and what is no JSON stays refused.
    EXPECT_EQ(Json::parse("[0.1,-1e-7,1e300,12345678901234567890123]"),
              Json::Value({0.1, -1e-7, 1e300, 12345678901234567890123.0}));
    // A whole double is written as the integer it is, and reads back unchanged.
    for (const double whole : {9007199254740994.0, -9223372036854775808.0, 9223372036854775808.0, 1e19}) {
        const std::string written = Json::writeCompact(Json::Value(whole));
        // Neither a decimal point nor an exponent may appear, or the number would no longer be
        // spelled as an integer.
        EXPECT_EQ(written.find_first_of(".e"), std::string::npos) << written;
        EXPECT_EQ(Json::writeCompact(Json::parse(written)), written);
        EXPECT_EQ(Json::parse(written).get<double>(), whole);
    }
    // Plain digits have an end: 1e19 above is written out in full, while 1e20 gets an exponent.
    EXPECT_EQ(Json::writeCompact(Json::Value(1e20)), "1e+20");
    for (const char* bad : {"1.", "-", "01", "1e", ".5", "1 2"}) {
        EXPECT_THROW(Json::parse(bad), Json::DecodeError) << bad;
        EXPECT_FALSE(Json::tryParse(bad)) << bad;
    }
}

TEST(Json, WritingMatchesThePlatformsSpelling) {
    Json::Value v = {{"w", 1200.0}, {"x", 0.1}, {"neg", -0.0}, {"path", "a/b"}, {"b", true}, {"a", "\xC3\xA9"}};
    // Keys come out in sorted order, not in the order given. Whole doubles lose their ".0",
    // negative zero loses its sign, a slash is not escaped, and text beyond ASCII stays as UTF-8.
    EXPECT_EQ(Json::writeCompact(v), R"({"a":"é","b":true,"neg":0,"path":"a/b","w":1200,"x":0.1})");
    EXPECT_EQ(Json::writePretty(Json::Value{{"k", 1}}), "{\n  \"k\": 1\n}");
}

TEST(Json, WritingRefusesWhatJsonCannotHold) {
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        // The bad number sits in a list inside an object, so looking at the top-level value alone
        // would not find it.
        Json::Value v = {{"a", {1, bad}}};
        EXPECT_THROW(Json::writeCompact(v), Json::EncodeError);
        EXPECT_FALSE(Json::tryWriteCompact(v));
    }
    EXPECT_THROW(Json::writeCompact(Json::Value{{"a", "\xFF"}}), Json::EncodeError);
    // Keys have to be valid UTF-8 just as values do, and the pretty writer refuses them like the
    // compact one.
    EXPECT_THROW(Json::writePretty(Json::Value{{"\xFF", 1}}), Json::EncodeError);
}

// --- Strict field reading ----------------------------------------------------------------

namespace {

// Shared by the field reader tests: one member of each kind, plus near misses such as a whole
// number written as 3.0, a number too big for an integer, a null, and a list of mixed kinds.
const char* const fieldDocument =
    R"({"s":"x","b":true,"n":1.5,"i":3,"whole":3.0,"big":1e300,"z":null,"l":["a","b"],"mixed":["a",1],"o":{}})";

using Read = void (*)(const Json::FieldReader&, const char*);

// Each kind's required and optional read.
const std::map<Json::Kind, std::pair<Read, Read>> reads = {
    {Json::Kind::any, {[](auto& f, auto k) { (void)f.required(k); }, [](auto& f, auto k) { (void)f.optional(k); }}},
    {Json::Kind::text, {[](auto& f, auto k) { (void)f.text(k); }, [](auto& f, auto k) { (void)f.optionalText(k); }}},
    {Json::Kind::boolean, {[](auto& f, auto k) { (void)f.boolean(k); }, [](auto& f, auto k) { (void)f.optionalBoolean(k); }}},
    {Json::Kind::number, {[](auto& f, auto k) { (void)f.number(k); }, [](auto& f, auto k) { (void)f.optionalNumber(k); }}},
    {Json::Kind::integer, {[](auto& f, auto k) { (void)f.integer(k); }, [](auto& f, auto k) { (void)f.optionalInteger(k); }}},
    {Json::Kind::texts, {[](auto& f, auto k) { (void)f.texts(k); }, [](auto& f, auto k) { (void)f.optionalTexts(k); }}},
    {Json::Kind::object, {[](auto& f, auto k) { (void)f.object(k); }, [](auto& f, auto k) { (void)f.optionalObject(k); }}},
    {Json::Kind::array, {[](auto& f, auto k) { (void)f.array(k); }, [](auto& f, auto k) { (void)f.optionalArray(k); }}},
};

// Reads key as kind, required or optional; the error's text, or "" when the read passes.
std::string readFailure(const Json::FieldReader& fields, Json::Kind kind, const char* key, bool optional) {
    // The map's at() throws for a kind that has no entry, so a new kind needs its pair of reads
    // before a table can use it.
    const auto& [required, ifPresent] = reads.at(kind);
    try {
        (optional ? ifPresent : required)(fields, key);
    } catch (const Json::DecodeError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(JsonFieldReader, KindsKeysAndTheirSentences) {
    using Json::Kind;
    const Json::Value document = Json::parse(fieldDocument);
    const Json::FieldReader fields(document);
    struct Case {
        Kind kind;
        const char* key;
        std::string required, optional;  // "" when the read passes
    };
    // An optional read forgives only absence, and null counts as absent; a value of the wrong kind
    // gives the same sentence as in a required read. 3.0 passes as an integer because it is whole.
    // In a list the message names the first wrong item, counted from 1: in ["a",1] that is item 2.
    const Case cases[] = {
        {Kind::text, "s", "", ""},
        {Kind::text, "b", R"("b" is not a string)", R"("b" is not a string)"},
        {Kind::text, "nothing", R"(missing key "nothing")", ""},
        {Kind::text, "z", R"(missing key "z")", ""},  // null counts as missing
        {Kind::any, "z", R"(missing key "z")", ""},
        {Kind::any, "o", "", ""},
        // Booleans are not numbers, numbers are not booleans.
        {Kind::boolean, "b", "", ""},
        {Kind::boolean, "i", R"("i" is not a boolean)", R"("i" is not a boolean)"},
        {Kind::number, "b", R"("b" is not a number)", R"("b" is not a number)"},
        {Kind::number, "n", "", ""},
        {Kind::number, "i", "", ""},
        {Kind::integer, "b", R"("b" is not an integer)", R"("b" is not an integer)"},
        {Kind::integer, "n", R"("n" is not an integer)", R"("n" is not an integer)"},
        {Kind::integer, "big", R"("big" is not an integer)", R"("big" is not an integer)"},
        {Kind::integer, "whole", "", ""},
        {Kind::integer, "s", R"("s" is not an integer)", R"("s" is not an integer)"},
        {Kind::texts, "l", "", ""},
        {Kind::texts, "mixed", R"("mixed" item 2: "mixed" is not a string)", R"("mixed" item 2: "mixed" is not a string)"},
        {Kind::texts, "s", R"("s" is not a list)", R"("s" is not a list)"},
        {Kind::object, "o", "", ""},
        {Kind::object, "l", R"("l" is not a JSON object)", R"("l" is not a JSON object)"},
        {Kind::array, "mixed", "", ""},
        {Kind::array, "o", R"("o" is not a list)", R"("o" is not a list)"},
        {Kind::array, "nothing", R"(missing key "nothing")", ""},
    };
    for (const auto& c : cases) {
        // Every row is read both ways, so a required and an optional read of one kind cannot drift
        // apart unnoticed.
        EXPECT_EQ(readFailure(fields, c.kind, c.key, false), c.required) << c.key;
        EXPECT_EQ(readFailure(fields, c.kind, c.key, true), c.optional) << c.key;
    }
}

TEST(JsonFieldReader, ReadsValues) {
    const Json::Value document = Json::parse(fieldDocument);
    const Json::FieldReader fields(document);
    EXPECT_EQ(fields.text("s"), "x");
    EXPECT_EQ(fields.optionalText("z"), std::nullopt);
    EXPECT_EQ(fields.optionalText("nothing"), std::nullopt);
    EXPECT_EQ(fields.boolean("b"), true);
    EXPECT_EQ(fields.number("n"), 1.5);
    EXPECT_EQ(fields.integer("whole"), 3);
    EXPECT_EQ(fields.optionalInteger("i"), 3);
    EXPECT_EQ(fields.texts("l"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fields.optional("z"), nullptr);
    // Comparing addresses shows that the reader hands out a reference into the document, not a
    // copy, so the document has to outlive what is read from it.
    EXPECT_EQ(&fields.object("o"), &document["o"]);
    EXPECT_EQ(fields.asText(document["l"][1], "l"), "b");
    // A value that is not an object has no members.
    const Json::Value list = Json::parse("[1]");
    // Fields of a list are reported as missing; the reader does not complain that the value is no
    // object.
    EXPECT_EQ(readFailure(Json::FieldReader(list), Json::Kind::text, "s", false), R"(missing key "s")");
}

TEST(JsonFieldReader, NullAndWording) {
    using Json::Kind;
    using Null = Json::FieldReader::Null;
    const Json::Value document = Json::parse(fieldDocument);
    // Where null is a value, a required null is of the wrong kind; an optional one is absent.
    const Json::FieldReader nullIsValue(document, Json::Wording::string, Null::wrongKind);
    EXPECT_EQ(readFailure(nullIsValue, Kind::text, "z", false), R"("z" is not a string)");
    EXPECT_EQ(readFailure(nullIsValue, Kind::boolean, "z", false), R"("z" is not a boolean)");
    // With this setting null is a real value, so a required read of any kind hands it back.
    EXPECT_TRUE(nullIsValue.required("z").is_null());
    EXPECT_EQ(nullIsValue.optionalText("z"), std::nullopt);
    // Only null is treated differently; a key that is not there is still reported as missing.
    EXPECT_EQ(readFailure(nullIsValue, Kind::text, "nothing", false), R"(missing key "nothing")");

    // This wording says "missing" without "key" and calls a string a text. Sentences about the
    // other kinds stay as they were, as the integer case shows.
    const Json::FieldReader textWording(document, Json::Wording::text);
    EXPECT_EQ(readFailure(textWording, Kind::text, "nothing", false), R"(missing "nothing")");
    EXPECT_EQ(readFailure(textWording, Kind::text, "b", false), R"("b" is not a text)");
    EXPECT_EQ(readFailure(textWording, Kind::texts, "mixed", false), R"("mixed" item 2: "mixed" is not a text)");
    EXPECT_EQ(readFailure(textWording, Kind::integer, "s", false), R"("s" is not an integer)");
}

namespace {

// Stands for a decoder's own exception type, which shares nothing with DecodeError. The key is
// held as a string of its own, so the error does not lean on the problem it was built from.
struct OwnError {
    Json::FieldProblem::Fault fault;
    std::string key;
    Json::Kind expected;
    std::size_t element;
};

}  // namespace

TEST(JsonFieldReader, DecodersBuildTheirOwnErrors) {
    using Fault = Json::FieldProblem::Fault;
    const Json::Value document = Json::parse(fieldDocument);
    // The builder throws instead of returning, so its exception passes straight through the read
    // to the caller and the reader's own error is never raised.
    const Json::FieldReader fields(document, [](const Json::FieldProblem& p) {
        throw OwnError{p.fault, std::string(p.key), p.expected, p.element};
    });
    // Takes the read as a callable so that it runs inside the try block. The value read is
    // discarded: the result is the error that was thrown, or empty when the read passed.
    auto problem = [&](auto read) -> std::optional<OwnError> {
        try {
            read();
        } catch (const OwnError& error) {
            return error;
        }
        return std::nullopt;
    };
    auto missing = problem([&] { return fields.number("nothing"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->fault, Fault::missing);
    EXPECT_EQ(missing->key, "nothing");
    EXPECT_EQ(missing->expected, Json::Kind::number);
    // "n" holds 1.5. Being optional does not help a value that is present with the wrong kind, so
    // the builder is called here too.
    auto wrong = problem([&] { return fields.optionalBoolean("n"); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->fault, Fault::wrongKind);
    EXPECT_EQ(wrong->expected, Json::Kind::boolean);
    auto element = problem([&] { return fields.texts("mixed"); });
    ASSERT_TRUE(element);
    EXPECT_EQ(element->fault, Fault::wrongElement);
    // The position counts from 1, as in the standard sentence: the number in ["a",1] is element 2.
    EXPECT_EQ(element->element, 2u);
    EXPECT_FALSE(problem([&] { return fields.text("s"); }));

    // A builder that returns after all still fails the read, with the standard sentence.
    const Json::FieldReader careless(document, [](const Json::FieldProblem&) {});
    // A read that has failed has no value to return, so the reader cannot rely on the builder to
    // throw.
    EXPECT_EQ(readFailure(careless, Json::Kind::text, "b", false), R"("b" is not a string)");
}
