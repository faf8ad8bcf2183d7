/*
 * Turns a typed question into requests for a model, then runs the lines the model sends back and
 * renders the outcome. body writes the JSON to send, Gemini::parts takes one streamed line apart,
 * and trace walks the collected reply from top to bottom. trace hands an expression to evaluate
 * together with the values of the steps that ran before it, so line order in a reply matters.
 * decide picks between the fast and the careful trace, and markdown renders a trace as text that
 * headline can shorten again. What stays in memory between calls is constant: patterns, word sets
 * and the instruction, built on first use.
 */
#include "OrvoCore/SmartCalc.hpp"

#include "OrvoCore/Calculator.hpp"
#include "OrvoCore/Currency.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
namespace Numbers = Platform::Numbers;
using nlohmann::json;
using Platform::Regex;

namespace {

// Work limit for patterns run over model output and typed text, in ICU time-limit
// units. Real replies need a tiny fraction of one unit; hitting the limit counts as no
// match.
constexpr int patternTimeLimit = 20;

// For the patterns that read reply lines and step references, where "Step 2" and "step2" have to
// mean the same.
Regex::Options insensitive() {
    return Regex::Options{.caseInsensitive = true, .timeLimit = patternTimeLimit};
}

Regex::Options sensitive() {
    return Regex::Options{.timeLimit = patternTimeLimit};
}

// A character is classified by its first scalar, as the platform's Character does.
bool isLetterCharacter(std::string_view character) {
    // The alphabetic property covers the letters of all scripts, not just A to Z. Combining marks
    // after the first scalar do not change the outcome.
    return u_hasBinaryProperty(static_cast<UChar32>(Platform::Text::firstScalar(character)), UCHAR_ALPHABETIC) != 0;
}

bool isNumericCharacter(std::string_view character) {
    // Any numeric type counts, so "½" and "²" are numeric here as well as the decimal digits.
    return u_getIntPropertyValue(static_cast<UChar32>(Platform::Text::firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The text with every match of `pattern` replaced by what `replacement` makes of it.
// The replacement is inserted as it is (no "$1" or "\" processing).
std::string replaceMatches(const Regex& pattern, const std::string& text,
                           const std::function<std::string(const Regex::Match&)>& replacement,
                           std::size_t limit = static_cast<std::size_t>(-1)) {
    auto matches = pattern.allMatches(text, limit);
    if (matches.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // `at` is the end of the last match copied. The subtraction relies on matches that come from
    // left to right without overlap; otherwise it would wrap around.
    for (const auto& match : matches) {
        out.append(text, at, match.begin - at);
        out += replacement(match);
        at = match.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Replaces the step references of a text ("step2", "Step 2") from the highest step
// number down to step 1: every reference to step k becomes `replacement(k)`. One
// general pattern stands for the patterns "\bstep\s*" + k + "\b" of each k: it matches
// where one of them matches, with k written in its digits. After each replaced number
// the text is searched again, so a replacement that brings in a reference to a lower
// step is replaced in its turn, just as when each number's pattern runs in sequence.
std::string replaceStepReferences(std::string text, std::size_t steps,
                                  const std::function<std::string(std::size_t)>& replacement) {
    // The closing \b keeps "step12" from being read as step 1 followed by a 2, since the digits
    // cannot be cut short in the middle of a number.
    static const Regex reference(R"(\bstep\s*([0-9]+)\b)", insensitive());
    // The step number a match refers to, when it is written as that number is (no
    // leading zeros) and lies in 1...upper.
    auto numberOf = [](const Regex::Match& match, std::size_t upper) -> std::size_t {
        const std::string& digits = *match.groups[1];
        // Eighteen digits fit in 64 bits, so the sum below cannot overflow. The result 0 means
        // "not a reference", which is free for that use because steps count from 1.
        if (digits.empty() || digits.size() > 18 || digits[0] == '0') return 0;
        std::size_t k = 0;
        for (char c : digits) k = k * 10 + static_cast<std::size_t>(c - '0');
        return k <= upper ? k : 0;
    };
    std::size_t upper = steps;
    // Each round deals with one step number and then lowers `upper` below it, so the loop ends
    // after at most `steps` rounds even when a replacement brings in new references.
    while (upper > 0) {
        auto matches = reference.allMatches(text);
        std::size_t highest = 0;
        for (const auto& match : matches) highest = std::max(highest, numberOf(match, upper));
        if (highest == 0) break;
        std::string out;
        std::size_t at = 0;
        std::string replaced = replacement(highest);
        for (const auto& match : matches) {
            // A skipped match is not lost: `at` stays where it is, so the next append copies it
            // along with the text around it.
            if (numberOf(match, upper) != highest) continue;
            out.append(text, at, match.begin - at);
            out += replaced;
            at = match.end;
        }
        out.append(text, at, std::string::npos);
        text = std::move(out);
        upper = highest - 1;
    }
    return text;
}

// A step value as later lines see it: "%.10f" without trailing zeros and without a
// trailing point (600 gives "600", 0.5 gives "0.5", 0 gives "0").
std::string stepNumber(double value) {
    // Ten decimals are always printed, so the point stops the zero stripping: 600 becomes
    // "600.0000000000", then "600.", then "600", and the zeros of the number itself stay.
    std::string text = Numbers::format("%.10f", value);
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    if (end == text.size()) return text;
    if (end > 0 && text[end - 1] == '.') --end;
    text.resize(end);
    return text;
}

// Trims the given ASCII bytes and the bullet "•" from both ends of a line.
std::string trimmingLineMarks(std::string_view line) {
    constexpr std::string_view bullet = "\xE2\x80\xA2";
    auto isMark = [](char c) { return c == ' ' || c == '\t' || c == '`' || c == '*' || c == '-'; };
    std::size_t begin = 0, end = line.size();
    // Only the ends are stripped, so an operator inside the line survives: "- **step stay:
    // step1*5**" becomes "step stay: step1*5".
    while (begin < end) {
        if (isMark(line[begin])) {
            ++begin;
        } else if (line.substr(begin, bullet.size()) == bullet) {
            begin += bullet.size();
        } else {
            break;
        }
    }
    // Stops at `begin`, so a line made up of marks alone, such as "---", comes back empty.
    while (end > begin) {
        if (isMark(line[end - 1])) {
            // Testing the remaining length first keeps `end - bullet.size()` from reaching back
            // before `begin`.
            --end;
        } else if (end - begin >= bullet.size() && line.substr(end - bullet.size(), bullet.size()) == bullet) {
            end -= bullet.size();
        } else {
            break;
        }
    }
    return std::string(line.substr(begin, end - begin));
}

// instruction() ends with "Request:" and no line feed. The feed added here puts the request that
// body appends on a line of its own.
const std::string& geminiInstruction() {
    static const std::string text = SmartCalc::instruction() + "\n";
    return text;
}

// The payload of a "data:" line without surrounding spaces and tabs.
std::optional<std::string> dataPayload(std::string_view line) {
    constexpr std::string_view prefix = "data:";
    // An absent result means the line is not a data line; a bare "data:" gives an empty payload
    // instead.
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return Text::trimmingWhitespace(line.substr(prefix.size()));
}

}  // namespace

namespace SmartCalc {

// --- Requests ----------------------------------------------------------------------------

Model::Model(std::string name_, std::string label_, std::shared_ptr<const Json::Value> options_)
    : name(std::move(name_)), label(std::move(label_)), options(std::move(options_)) {}

// The options are compared by content because models() builds new objects on every call: two
// results for the same provider are equal although their pointers differ.
bool operator==(const Model& a, const Model& b) {
    if (a.name != b.name || a.label != b.label) return false;
    // Past this line both pointers are set, so the comparison below can dereference them.
    if (!a.options || !b.options) return !a.options && !b.options;
    return *a.options == *b.options;
}

// The first entry is the fast model and the second the checking one. Options may be absent, as for
// the second OpenRouter model, and body then sends none. For Gemini the object becomes the
// "thinkingConfig" of the request, and includeThoughts asks for the reasoning pieces that
// Gemini::parts marks as thought.
Models models(AIProvider provider) {
    auto options = [](json object) { return std::make_shared<const json>(std::move(object)); };
    if (provider == AIProvider::openrouter) {
        return Models{Model("qwen/qwen3.8-27b", "Qwen3.8 27B", options(json{{"enabled", false}})),
                      Model("reflection/beam-1.0-501b-a23b", "Reflection Beam")};
    }
    return Models{Model("gemini-3.6-flash", "Gemini 3.6 Flash",
                        options(json{{"thinkingLevel", "minimal"}, {"includeThoughts", true}})),
                  Model("gemini-4-hydrogen", "Gemini 4 Hydrogen",
                        options(json{{"thinkingLevel", "low"}, {"includeThoughts", true}}))};
}

// The form described here is the one trace and evaluate read. A change to the words "step" and
// "answer", to the colon or to the way steps are referred to has to be made in their patterns too.
const std::string& instruction() {
    static const std::string text = [] {
        const char* lines[] = {
            "You turn a request typed into a Mac launcher into sums that a deterministic calculator runs. Never work "
            "anything out yourself, and never convert currency yourself: you do not know the rates.",
            "",
            "Reply with lines in exactly this form, and nothing else:",
            "step <label>: <expression>",
            "answer <label>: <expression>",
            "",
            "- Use steps for the parts when several quantities combine. Later lines refer to earlier steps as step1, "
            "step2.",
            "- A label is two or three words, such as per night, stay, in dollars, each.",
            "- An expression is one of:",
            "  - arithmetic: numbers and step references with + - * / ^ ( ) and %, e.g. 300*2, step1*5, 240 + 18%, "
            "45 - 15%, 20% of 150",
            "  - money: <arithmetic> <FROM> in <TO> with ISO codes, e.g. step2 THB in USD (yuan and RMB are CNY)",
            "  - units: <number> <unit> in <unit>, e.g. 5 mi in km",
            "- Write one answer line for every result asked for, such as the total and the share per person. A share "
            "divides inside the conversion: step1/4 USD in EUR.",
            "- Copy every number exactly as written; never invent one. Ignore filler words.",
            "- If the request is not a calculation, reply: none",
            "",
            "Example: 2 rooms at 300 baht for 5 nights, in dollars",
            "step per night: 300*2",
            "step stay: step1*5",
            "answer in dollars: step2 THB in USD",
            "",
            "Request:",
        };
        std::string joined;
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            if (i > 0) joined += '\n';
            joined += lines[i];
        }
        return joined;
    }();
    return text;
}

bool worthAsking(std::string_view input) {
    std::string text = Text::decodeUtf8(input);
    auto characters = Text::characters(text);
    // Counts characters rather than bytes, so accented or Thai text is not favoured by its longer
    // encoding. "5 baht" has exactly six and passes; "5 usd" has five and does not.
    if (characters.size() < 6) return false;
    bool numeric = false, letter = false;
    for (const auto& character : characters) {
        numeric = numeric || isNumericCharacter(character);
        letter = letter || isLetterCharacter(character);
    }
    return numeric && letter;
}

// Runs its tests in turn and returns at the first that succeeds; the split into words comes last.
bool looksLikeSum(std::string_view input) {
    std::string text = Text::lowercased(input);  // also mends ill-formed UTF-8

    // The gap between the numbers needs a character other than digits, points and commas, so
    // "1,234.50" is one number and fails. "2 rooms at 300" matches from the "2" over " rooms at "
    // to the "3".
    static const Regex twoNumbers(R"(\d[\d.,]*[^\d.,]+\d)", sensitive());
    if (twoNumbers.search(text)) return true;
    if (text.find('%') != std::string::npos) return true;

    auto characters = Text::characters(text);
    static const std::set<std::string, std::less<>> signs{"$", "€", "£", "¥", "฿", "₩", "₹"};
    for (const auto& character : characters) {
        if (signs.count(character) != 0) return true;
    }

    // Words are the runs of letters; names compare by canonical equivalence.
    static const std::set<std::string, std::less<>> letterNames = [] {
        std::set<std::string, std::less<>> names;
        for (const auto& [name, code] : Calculator::currencyNames()) {
            auto parts = Text::characters(name);
            // Words are collected as pure runs of letters below, so a name holding a space or a
            // sign could never match and is left out of the set.
            if (!parts.empty() && std::all_of(parts.begin(), parts.end(), isLetterCharacter))
                names.insert(Text::nfc(name));
        }
        return names;
    }();
    static const std::set<std::string, std::less<>> keywords{"split", "each",  "per",     "tip",   "discount", "total",
                                                             "percent", "share", "times", "plus", "minus"};
    std::string word;
    // Tests the word collected so far and empties it either way, so the next word starts afresh.
    // Whole words are compared: "person" does not count as "per". An empty word, as between two
    // spaces, is no match.
    auto finishWord = [&]() {
        if (word.empty()) return false;
        std::string normal = Text::nfc(word);
        word.clear();
        return letterNames.count(normal) != 0 || keywords.count(normal) != 0;
    };
    for (const auto& character : characters) {
        if (isLetterCharacter(character)) {
            word += character;
        } else if (finishWord()) {
            return true;
        }
    }
    // The loop tests a word only when a character other than a letter follows it, so a word at the
    // very end of the text is still waiting here.
    return finishWord();
}

std::string body(AIProvider provider, const Model& model, std::string_view request) {
    // The instruction and the request are passed separately here, and the options pointer may be
    // null. In the Gemini branch both texts are joined into a single part.
    if (provider == AIProvider::openrouter) {
        return OpenRouter::body(model.name, instruction(), request, model.options.get(), 0.2);
    }
    // An empty body is the sign of failure, here for options of the wrong kind and below for a
    // text that cannot be encoded.
    if (model.options && !model.options->is_object()) return {};
    std::string content = geminiInstruction();
    content.append(request);
    json object = json::object();
    object["contents"] = json::array({json{{"parts", json::array({json{{"text", std::move(content)}}})}}});
    json config = json{{"temperature", 0.2}};
    if (model.options) config["thinkingConfig"] = *model.options;
    object["generationConfig"] = std::move(config);
    try {
        // The encoder reports text it cannot write by throwing. The exception is caught here so
        // that it does not reach the host.
        return Json::writeCompact(object);
    } catch (const Json::EncodeError&) {
        return {};
    }
}

// --- Replies -----------------------------------------------------------------------------

bool Trace::usable() const {
    // Having answers is not enough: trace keeps the lines that ran before a failing one, so a
    // trace can hold both an answer and a problem.
    return !problem && !none && !answers.empty();
}

bool Trace::agrees(const Trace& other) const {
    // Equal counts let the loop index both lists. Comparing texts rather than doubles lets two
    // replies agree when their values differ only in digits the text does not show.
    if (answers.size() != other.answers.size()) return false;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!Text::equal(answers[i].result, other.answers[i].result)) return false;
    }
    return true;
}

std::optional<std::pair<std::string, double>> evaluate(std::string_view input, const std::vector<double>& steps,
                                                       const ExchangeRates* rates) {
    std::string expression = Text::decodeUtf8(input);
    // Checked on the expression as written, before step values are filled in, so long values do
    // not count towards the limit.
    if (expression.find('=') != std::string::npos || Text::characterCount(expression) > 200) return std::nullopt;

    // The parentheses keep a value whole among the operators around it: with -5 for step 1,
    // "step1^2" becomes "(-5)^2". Only the number is filled in, so the expression names its own
    // unit: with 3000 for step 2, "step2 THB in USD" becomes "(3000) THB in USD".
    std::string text = replaceStepReferences(std::move(expression), steps.size(), [&](std::size_t k) {
        return "(" + stepNumber(steps[k - 1]) + ")";
    });
    // Whatever still looks like a reference after the replacement has no value, such as "step 3"
    // when two steps have run, or "step0". Refusing it here keeps it away from the calculator.
    static const Regex unknownStep(R"(\bstep\s*\d)", insensitive());
    if (unknownStep.search(text)) return std::nullopt;

    // The full calculator goes first, with no local currency given. Plain arithmetic is the
    // fallback, and there an infinite or undefined value counts as no result.
    if (auto answer = Calculator::answer(text, rates, std::nullopt)) return std::make_pair(answer->text, answer->value);
    if (auto value = Calculator::evaluate(text); value && std::isfinite(*value))
        return std::make_pair(Calculator::format(*value), *value);
    return std::nullopt;
}

Trace trace(std::string_view input, const ExchangeRates* rates, bool complete) {
    std::string reply = Text::decodeUtf8(input);
    // The pieces are views into `reply`, which therefore must stay unchanged until the loop over
    // them ends.
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
        std::size_t feed = reply.find('\n', at);
        if (feed == std::string::npos) {
            pieces.push_back(std::string_view(reply).substr(at));
            break;
        }
        pieces.push_back(std::string_view(reply).substr(at, feed - at));
        at = feed + 1;
    }
    // The splitting loop always adds a last piece, so there is one to remove. After "step a: 1\n"
    // it is the empty text behind the feed; after "step a: 1\nansw" it is the half-written "answ".
    if (!complete) pieces.pop_back();

    // The number after the word is optional and the label may be empty, but the expression needs
    // at least one character. The label cannot hold a colon, so the first colon of the line ends
    // it.
    static const Regex linePattern(R"(^(step|answer)\s*\d*\s*([^:]*):\s*(.+)$)", insensitive());
    static const Regex labelHead(R"(^(step|answer)\s*\d*\s*)", insensitive());

    Trace result;
    std::vector<double> values;
    for (std::string_view piece : pieces) {
        std::string line = trimmingLineMarks(piece);
        if (line.empty() || line.compare(0, 3, "```") == 0) continue;
        // Ends the run at once. Lines that already ran stay in the trace, but the flag makes it
        // unusable.
        if (Text::lowercased(line) == "none") {
            result.none = true;
            return result;
        }
        auto match = linePattern.firstMatch(line);
        // A line of any other form, such as a sentence of prose, is passed over without making the
        // reply fail.
        if (!match) continue;
        // The matched text leaves out a line end the pattern's "$" stopped before.
        const std::string& matched = *match->groups[0];
        std::size_t colon = matched.find(':');
        std::string head = Text::trimmingWhitespace(std::string_view(matched).substr(0, colon));
        std::string expression = Text::trimmingWhitespace(std::string_view(matched).substr(colon + 1));
        bool isAnswer = Text::lowercased(head).compare(0, 6, "answer") == 0;

        std::string label = head;
        // Drops the word and a number right after it: "step 2 per night" leaves "per night", and
        // "step1" leaves an empty label that is filled in below.
        if (auto prefix = labelHead.firstMatch(head)) label.erase(prefix->begin, prefix->end - prefix->begin);

        // References go by position, not by the number the model wrote: the first step line is
        // step 1 even if it is headed "step 5". Answer values are not added to `values`, so no
        // later line can refer to them.
        auto run = evaluate(expression, values, rates);
        // The first line that fails ends the run, also while the reply is still streaming. The
        // expression is quoted in the problem as the model wrote it.
        if (!run) {
            result.problem = "\u201C" + expression + "\u201D can't be calculated";
            return result;
        }
        // The value of this step has not been added yet, hence the + 1: the first step without a
        // label is called "step 1".
        if (label.empty()) label = isAnswer ? "answer" : "step " + std::to_string(values.size() + 1);
        Line entry{std::move(label), std::move(expression), std::move(run->first), run->second};
        if (isAnswer) {
            result.answers.push_back(std::move(entry));
        } else {
            values.push_back(entry.value);
            result.steps.push_back(std::move(entry));
        }
    }

    // A finished reply that has steps but no answer line gets its last step as the answer, with
    // its label kept. This waits for `complete`, because during streaming the answer line may
    // still follow.
    if (complete && result.answers.empty()) {
        if (!result.steps.empty()) {
            result.answers.push_back(std::move(result.steps.back()));
            result.steps.pop_back();
        } else {
            result.problem = "nothing to calculate";
        }
    }
    return result;
}

// The pointer passed on refers into the caller's optional and is needed only for the duration of
// the call.
Trace trace(std::string_view reply, const std::optional<ExchangeRates>& rates, bool complete) {
    return trace(reply, rates ? &*rates : nullptr, complete);
}

// The order of the tests matters: completion first, then whether the careful trace is usable, then
// agreement. When no usable trace is at hand, `shown` stays empty.
Decision decide(const std::optional<Trace>& fast, const std::optional<Trace>& careful, bool carefulDone) {
    bool fastUsable = fast && fast->usable();
    bool carefulUsable = careful && careful->usable();
    // A careful trace that is still growing is not shown, even if it could already be used, since
    // later lines may change it.
    if (!carefulDone) return Decision{fastUsable ? fast : std::nullopt, Check::pending};
    if (!carefulUsable) return Decision{fastUsable ? fast : std::nullopt, Check::failed};
    // On agreement the fast trace stays, so the text already shown does not change, even if the
    // careful reply took other steps to the same answers.
    if (fastUsable && fast->agrees(*careful)) return Decision{fast, Check::agreed};
    // Reached when the fast trace is unusable or its answers differ, for example "600" against
    // "3000".
    return Decision{careful, Check::replaced};
}

// --- Display -----------------------------------------------------------------------------

std::string grouped(std::string_view input) {
    // The lookbehind bars a start within a number or after its point, so "1234.56789" is grouped
    // only before the point. The lookahead makes the match run to the last digit of the whole
    // part.
    static const Regex longNumber(R"((?<![\d.,])\d{4,}(?=(\.\d+)?(?!\d)))", sensitive());
    std::string text = Text::decodeUtf8(input);
    return replaceMatches(longNumber, text, [](const Regex::Match& match) {
        // Digits are single scalars; a comma goes before every group of three from the right.
        std::u32string digits = Text::scalars(*match.groups[0]);
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // For "1234567" commas go in at i = 1 and i = 4, where 6 and 3 digits remain. Leaving
            // out i = 0 keeps "123456" from starting with a comma.
            if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
            Text::appendScalar(out, digits[i]);
        }
        return out;
    });
}

namespace {

// The readable form of an expression: step references replaced by the first word of
// their results, "×" and "÷" for "*" and "/", spaced operators, and an arrow before a
// target currency at the end.
std::string pretty(std::string_view expression, const std::vector<std::string>& results) {
    // The first word of a result such as "85.71 USD" is its number, so the currency is not
    // repeated when the expression names one itself. With "3000" as the second result, "step2 THB
    // in USD" ends up as "3,000 THB → USD".
    std::string text = replaceStepReferences(Text::decodeUtf8(expression), results.size(), [&](std::size_t k) {
        // The first word: the first run of characters other than spaces.
        const std::string& result = results[k - 1];
        std::size_t begin = result.find_first_not_of(' ');
        if (begin == std::string::npos) return result;
        // When no space follows, the count becomes very large and substr stops at the end of the
        // text.
        return result.substr(begin, result.find(' ', begin) - begin);
    });
    static const Regex times(R"(\s*\*\s*)", sensitive());
    static const Regex divided(R"(\s*/\s*)", sensitive());
    static const Regex sign(R"(\s*([+\-^])\s*)", sensitive());
    // Takes exactly three letters at the end, so "THB in USD" gets the arrow while "5 mi in km"
    // keeps its "in".
    static const Regex conversion(R"(\s+(?:in|to)\s+([A-Za-z]{3})$)", sensitive());
    text = replaceMatches(times, text, [](const Regex::Match&) { return std::string(" \u00D7 "); });
    text = replaceMatches(divided, text, [](const Regex::Match&) { return std::string(" \u00F7 "); });
    text = replaceMatches(sign, text, [](const Regex::Match& m) { return " " + *m.groups[1] + " "; });
    text = replaceMatches(
        conversion, text, [](const Regex::Match& m) { return " \u2192 " + *m.groups[1]; }, 1);
    // Grouping comes last so that it also covers the numbers filled in from earlier results.
    return grouped(text);
}

std::string capitalised(std::string_view label) {
    std::string first = Text::prefix(label, 1);
    return Text::uppercased(first) + Text::dropFirst(label, 1);
}

}  // namespace

std::string markdown(std::string_view request, const Trace& trace, std::string_view status) {
    // Holds the step results in the order that references count them. A last step that trace
    // turned into an answer is missing here, but its expression can only refer to steps before it.
    std::vector<std::string> results;
    results.reserve(trace.steps.size());
    for (const auto& step : trace.steps) results.push_back(step.result);

    auto valuePart = [&](const Line& line) {
        std::string value = grouped(line.result);
        std::string readable = pretty(line.expression, results);
        std::string bold = "**" + value + "**";
        // An expression that reads the same as its result is shown once: "300" gives "**300**",
        // while "300*2" gives "300 × 2 = **600**".
        if (Text::equal(readable, value)) return bold;
        return readable + " = " + bold;
    };

    std::string out = "### " + std::string(request) + "\n\n";
    if (!trace.steps.empty()) {
        out += "#### Step by step\n\n";
        for (const auto& step : trace.steps) {
            // Each item is written as "1."; Markdown numbers an ordered list onwards from its
            // first item.
            out += "1. " + capitalised(step.label) + std::string(stepSeparator) + valuePart(step) + "\n";
        }
        out += "\n---\n\n";
    }
    for (const auto& answer : trace.answers) {
        out += "#### " + capitalised(answer.label) + "\n\n" + valuePart(answer) + "\n\n";
    }
    if (!status.empty()) out += "_" + std::string(status) + "_\n";
    return out;
}

// Works on any text, but suits what markdown writes: values are the bold parts there, so the last
// span is normally the value of the last answer.
std::string headline(std::string_view input) {
    std::string text = Text::decodeUtf8(input);
    const std::size_t n = text.size();

    // The last bold span: "**", one or more characters other than "*" and a line feed,
    // "**". At each position at most one span can start (the run between the marks
    // cannot hold "*"), so the span wanted is the first one that ends after the start of
    // the text's last span — the first span after which no further span begins.
    // (nextMark[i]: the first "*" or line feed at or after i.)
    std::vector<std::size_t> nextMark(n + 1, n);
    // Filled from the right so that each entry can reuse the one after it. The extra entry at n
    // stands for "no mark left" and keeps the lookup at p + 2 within bounds.
    for (std::size_t i = n; i-- > 0;) nextMark[i] = (text[i] == '*' || text[i] == '\n') ? i : nextMark[i + 1];
    auto spanEnd = [&](std::size_t p) -> std::size_t {  // 0 when no span starts at p
        if (p + 1 >= n || text[p] != '*' || text[p + 1] != '*') return 0;
        std::size_t close = nextMark[p + 2];
        // Refuses an empty run between the marks, a run cut off by a line feed or the end of the
        // text, and a single "*" as the closing mark.
        if (close == p + 2 || close + 1 >= n || text[close] != '*' || text[close + 1] != '*') return 0;
        return close + 2;
    };
    std::optional<std::size_t> lastStart;
    for (std::size_t p = n; p-- > 0;) {
        if (spanEnd(p) != 0) {
            lastStart = p;
            break;
        }
    }
    if (lastStart) {
        // In "**a**b**" spans could start at 0 and at 3, but the marks at 3 already close the
        // first. The first span ends at 5, beyond the last start, so "a" is chosen. The loop
        // always returns, because the span at `lastStart` itself passes the test.
        for (std::size_t p = 0; p <= *lastStart; ++p) {
            std::size_t end = spanEnd(p);
            if (end == 0 || end <= *lastStart) continue;
            std::size_t begin = p;
            while (begin < end && (text[begin] == '*' || text[begin] == ' ')) ++begin;
            while (end > begin && (text[end - 1] == '*' || text[end - 1] == ' ')) --end;
            return text.substr(begin, end - begin);
        }
    }

    std::string_view last;
    // For the last line `feed` is set to n, so `at` becomes n + 1 and the loop ends. Empty lines
    // do not replace `last`.
    for (std::size_t at = 0; at <= n;) {
        std::size_t feed = text.find('\n', at);
        if (feed == std::string::npos) feed = n;
        if (feed > at) last = std::string_view(text).substr(at, feed - at);
        at = feed + 1;
    }
    return Text::prefix(Text::trimmingWhitespace(last), 80);
}

}  // namespace SmartCalc

// --- Gemini stream lines -----------------------------------------------------------------------

namespace Gemini {

std::vector<StreamPart> parts(std::string_view line) {
    auto payload = dataPayload(line);
    if (!payload) return {};
    auto object = Json::tryParse(*payload);
    // A payload that is not a JSON object gives no pieces, just like a line without the "data:"
    // prefix.
    if (!object || !object->is_object()) return {};
    auto isObject = [](const json& value) { return value.is_object(); };
    auto candidates = object->find("candidates");
    // Lists of objects read whole or not at all.
    if (candidates == object->end() || !candidates->is_array() || candidates->empty() ||
        !std::all_of(candidates->begin(), candidates->end(), isObject))
        return {};
    // Only the first candidate is read; any others in the same line are ignored.
    const json& first = candidates->front();
    auto content = first.find("content");
    if (content == first.end() || !content->is_object()) return {};
    auto pieces = content->find("parts");
    if (pieces == content->end() || !pieces->is_array() || !std::all_of(pieces->begin(), pieces->end(), isObject))
        return {};

    std::vector<StreamPart> result;
    for (const json& piece : *pieces) {
        auto text = piece.find("text");
        // A piece without a string under "text" is passed over on its own, and the pieces around
        // it are kept.
        if (text == piece.end() || !text->is_string()) continue;
        auto thought = piece.find("thought");
        // The kind is checked before the value is taken, since get<bool> throws on anything else.
        // A missing or odd flag makes the piece ordinary text.
        bool isThought = thought != piece.end() && thought->is_boolean() && thought->get<bool>();
        result.push_back({text->get<std::string>(), isThought});
    }
    return result;
}

}  // namespace Gemini

}  // namespace OrvoCore
