/*
 * Answers typed text that contains a number: a unit conversion is tried first, then a currency
 * exchange when rates are given, then arithmetic, and the first success is returned. Arithmetic
 * normalises the text, drops its white space and runs a recursive-descent parser over views of the
 * remaining characters, so the string behind those views must outlive the parser. A failure at one
 * level comes back as an empty optional and ends the whole parse. Infinity and NaN are ordinary
 * values to the parser; the arithmetic branch of answer filters them out. Conversions go through
 * the base unit of their dimension.
 */
#include "OrvoCore/Calculator.hpp"

#include "OrvoCore/Currency.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <vector>

namespace OrvoCore::Calculator {
namespace {

namespace Text = Platform::Text;
namespace Numbers = Platform::Numbers;

// Work limit for the calculator's patterns, in ICU time-limit units (each roughly
// ten thousand matcher steps). Typed phrases need a small fraction of one unit; the
// limit only stops pathological pasted text, which then simply gets no answer.
constexpr int patternTimeLimit = 20;

// --- Characters ----------------------------------------------------------------------

// A character is classified by its first scalar, as the platform's Character does.
bool isNumeric(std::string_view character) {
    if (character.size() == 1) return character[0] >= '0' && character[0] <= '9';
    // Wider than 0 to 9: "½" and "三" count as numeric too. Passing this test only starts a number;
    // parseDouble decides whether the run has a value.
    return u_getIntPropertyValue(static_cast<UChar32>(Platform::Text::firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetter(std::string_view character) {
    if (character.size() == 1) {
        char c = character[0];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return u_hasBinaryProperty(static_cast<UChar32>(Platform::Text::firstScalar(character)), UCHAR_ALPHABETIC) != 0;
}

bool isWhitespaceCharacter(std::string_view character) {
    return Text::hasWhiteSpaceProperty(Platform::Text::firstScalar(character));
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The user-perceived characters of valid UTF-8 text, as views into it.
std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    if (isAscii(text)) {
        // In ASCII only CR LF joins into one character.
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            out.push_back(text.substr(i, n));
            i += n;
        }
        return out;
    }
    std::size_t offset = 0;
    // The views are placed by adding up piece sizes, which works because the pieces of valid UTF-8
    // spell the text byte for byte. Returning the pieces themselves would leave callers without
    // pointers into their own text, which run and convert rely on.
    for (const std::string& piece : Text::characters(text)) {
        out.push_back(text.substr(offset, piece.size()));
        offset += piece.size();
    }
    return out;
}

// Works in one pass and does not search inserted text again, so a replacement may contain the
// searched text. `from` must not be empty, or the position would never advance.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (; pos != std::string::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done);
        out.append(to);
        done = pos + from.size();
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

std::string trimZeros(std::string text) {
    // Without a point the zeros are significant ("100"), and in exponent form they belong to the
    // exponent ("1.5e+20"). Otherwise "2.500" becomes "2.5" and "3.000" becomes "3".
    if (text.find('.') == std::string::npos || text.find('e') != std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// --- The parser ------------------------------------------------------------------------

class Parser {
public:
    // Each grammar level calls the next tighter one: expression, term, power, unary, atom;
    // bracketed leads back to expression. On success a level leaves pos_ just after what it read.
    explicit Parser(std::vector<std::string_view> characters) : chars_(std::move(characters)) {}

    bool atEnd() const { return pos_ >= chars_.size(); }

    // Sums, left to right; "+ 10%" and "- 10%" take the percentage of the running value.
    std::optional<double> expression() {
        auto left = term();
        if (!left) return std::nullopt;
        double l = *left;
        while (is('+') || is('-')) {
            bool plus = is('+');
            std::size_t operatorAt = pos_;
            ++pos_;
            auto right = term();
            if (!right) return std::nullopt;
            double r = *right;
            // In 200+10% the term is 0.1, which becomes 0.1 * 200 = 20, so the result is 220. The
            // base is the running value, not the first operand: 100+10%+10% is 110 + 11 = 121.
            if (percentOfRunningValue(operatorAt)) r = r * l;
            l = plus ? l + r : l - r;
        }
        return l;
    }

private:
    std::vector<std::string_view> chars_;
    std::size_t pos_ = 0;
    // Open levels of brackets, signs and exponents, the places where recursion grows with the
    // input. Without a bound, a long run of "(" or "-" could exhaust the stack. A refused enter is
    // not undone, because that failure ends the parse.
    int depth_ = 0;

    bool is(char c, std::size_t ahead = 0) const {
        std::size_t i = pos_ + ahead;
        // The size test keeps a character of several bytes, such as "+" with a combining mark,
        // from passing as an operator. A position past the end gives false, so lookahead needs no
        // bounds check of its own.
        return i < chars_.size() && chars_[i].size() == 1 && chars_[i][0] == c;
    }
    bool isAt(std::size_t i, char c) const { return i < chars_.size() && chars_[i].size() == 1 && chars_[i][0] == c; }

    // Counts one level of nesting; false once the bound is passed.
    bool enter() { return ++depth_ <= maxNesting; }
    void leave() { --depth_; }

    // The term just read ends in "%" and nothing between the operator and that "%"
    // multiplies, divides, takes a remainder or raises a power.
    bool percentOfRunningValue(std::size_t operatorAt) const {
        // The "%" must be the last character of the term itself: 200+(10%) ends in ")" and stays
        // 200.1.
        if (pos_ == 0 || pos_ - 1 <= operatorAt || !isAt(pos_ - 1, '%')) return false;
        // The scan covers bracket contents too. 200+50*10% contains "*", so its term keeps the
        // value 5 and the result is 205, while 200+(5+5)% takes 10% of 200 and gives 220.
        for (std::size_t i = operatorAt + 1; i < pos_ - 1; ++i) {
            if (isAt(i, '*') || isAt(i, '/') || isAt(i, '%') || isAt(i, '^')) return false;
        }
        return true;
    }

    // Products, quotients, "%of", postfix percent and remainder, left to right.
    std::optional<double> term() {
        auto left = power();
        if (!left) return std::nullopt;
        double l = *left;
        while (true) {
            if (is('*')) {
                ++pos_;
                auto r = power();
                if (!r) return std::nullopt;
                l = l * *r;
            } else if (is('/')) {
                ++pos_;
                auto r = power();
                if (!r) return std::nullopt;
                // Dividing by zero is not a parse failure; it gives infinity or NaN, which answer
                // later drops.
                l = l / *r;
            } else if (is('%')) {
                // "%" has three readings, tested in this order. Followed by "of" it takes a share:
                // 20%of50 is 10. The two letters can be tested side by side because evaluate has
                // already removed white space.
                if (is('o', 1) && is('f', 2)) {
                    pos_ += 3;
                    auto r = power();
                    if (!r) return std::nullopt;
                    l = (l / 100) * *r;
                } else if (pos_ + 1 >= chars_.size() || is(')', 1) || is('+', 1) || is('-', 1) || is('*', 1) || is('/', 1)) {
                    // Before the end, a closing bracket or one of + - * / the sign is a postfix
                    // percent. So 10%-3 is 0.1 - 3, not a remainder by -3.
                    ++pos_;
                    l = l / 100;
                } else {
                    ++pos_;
                    auto r = power();
                    if (!r) return std::nullopt;
                    // The remainder takes the sign of the left side: -7%3 is -1. A zero divisor
                    // gives NaN.
                    l = std::fmod(l, *r);
                }
            } else {
                return l;
            }
        }
    }

    // Exponent, right-associative: 2^3^2 is 2^9.
    std::optional<double> power() {
        auto left = unary();
        if (!left) return std::nullopt;
        if (!is('^')) return left;
        ++pos_;
        // A chain of "^" recurses once per sign, so it counts against the same bound as brackets.
        // The exponent is read by power, which accepts a sign: 2^-1 is 0.5.
        if (!enter()) return std::nullopt;
        auto right = power();
        leave();
        if (!right) return std::nullopt;
        return raise(*left, *right);
    }

    // Signs bind tighter than "^": -2^2 is 4.
    std::optional<double> unary() {
        if (is('-') || is('+')) {
            bool minus = is('-');
            ++pos_;
            // Repeated signs recurse, so --5 is 5 and each sign uses one level. Reading signs here
            // also lets them follow an operator, as in 3*-2.
            if (!enter()) return std::nullopt;
            auto value = unary();
            leave();
            if (!value) return std::nullopt;
            return minus ? -*value : *value;
        }
        return atom();
    }

    std::optional<double> bracketed() {
        if (!is('(')) return std::nullopt;
        ++pos_;
        if (!enter()) return std::nullopt;
        auto value = expression();
        leave();
        // A missing closing bracket is a failure, not assumed at the end: "(2+3" gives nothing.
        if (!value || !is(')')) return std::nullopt;
        ++pos_;
        return value;
    }

    // The recursive path (expression, term, power, unary, atom, bracketed) keeps small
    // frames: reading numbers and names happens in out-of-line helpers.
    std::optional<double> atom() {
        if (atEnd()) return std::nullopt;
        if (is('(')) return bracketed();
        // Tested before letters because a character such as "三" is both numeric and alphabetic,
        // and here it is taken as a number.
        if (isNumeric(chars_[pos_]) || is('.')) return number();
        if (!isLetter(chars_[pos_])) return std::nullopt;
        Name name = readName();
        switch (name) {
        case Name::pi: return 3.141592653589793;
        case Name::e: return 2.718281828459045;
        case Name::unknown: return std::nullopt;
        default: break;
        }
        // Functions need brackets: "sqrt 9" arrives as "sqrt9" and fails here. The constants have
        // returned above without looking for any.
        auto argument = bracketed();
        if (!argument) return std::nullopt;
        return apply(name, *argument);
    }

    enum class Name : unsigned char { unknown, pi, e, sqrt, sin, cos, tan, ln, log, abs, round };

    // The run of characters from `start` to the current position, as one text.
    std::string_view run(std::size_t start) const {
        // Needs at least one character read since `start`, or chars_[pos_ - 1] would lie before
        // it. Both callers start on a character that atom has already accepted, so their loops
        // advance at least once.
        const char* begin = chars_[start].data();
        const char* end = chars_[pos_ - 1].data() + chars_[pos_ - 1].size();  // consecutive views
        return std::string_view(begin, static_cast<std::size_t>(end - begin));
    }

    [[gnu::noinline]] std::optional<double> number() {
        std::size_t start = pos_;
        while (!atEnd() && (isNumeric(chars_[pos_]) || is('.'))) ++pos_;
        // The longest run of digits and points goes to parseDouble as one text, so 1.2.3 is judged
        // as a whole. Exponent forms are not read: in 2e3 the number stops at 2, and the leftover
        // "e3" makes evaluate give nothing.
        return Numbers::parseDouble(run(start));
    }

    [[gnu::noinline]] Name readName() {
        std::size_t start = pos_;
        while (!atEnd() && isLetter(chars_[pos_])) ++pos_;
        static constexpr std::pair<std::string_view, Name> names[] = {
            {"pi", Name::pi},   {"e", Name::e},     {"sqrt", Name::sqrt}, {"sin", Name::sin},     {"cos", Name::cos},
            {"tan", Name::tan}, {"ln", Name::ln},   {"log", Name::log},   {"abs", Name::abs},     {"round", Name::round},
        };
        // The whole run of letters is compared, so "pie" is unknown rather than pi followed by e.
        // The spellings are lower case, as evaluate lower-cases its input first.
        std::string_view text = run(start);
        for (const auto& [spelling, name] : names) {
            if (text == spelling) return name;
        }
        return Name::unknown;
    }

    [[gnu::noinline]] static double apply(Name function, double x) {
        switch (function) {
        case Name::sqrt: return std::sqrt(x);
        // Angles are in radians: sin(90) is about 0.894.
        case Name::sin: return std::sin(x);
        case Name::cos: return std::cos(x);
        case Name::tan: return std::tan(x);
        case Name::ln: return std::log(x);
        case Name::log: return std::log10(x);
        case Name::abs: return std::fabs(x);
        case Name::round: return std::round(x);
        default: return std::nan("");
        }
    }

    // A negative base with a fractional exponent gives NaN. As signs bind tighter, -4^0.5 is such
    // a case.
    [[gnu::noinline]] static double raise(double base, double exponent) { return std::pow(base, exponent); }
};

// "15% of 80" becomes "(15/100)*( 80)".
void rewritePercentOf(std::string& text) {
    static const Platform::Regex percentOf(R"(^\s*([0-9.]+)\s*%\s*of\s+(.+)$)", {.timeLimit = patternTimeLimit});
    // The rewrite puts everything after "of" in brackets: 15% of 80+20 becomes 0.15 * 100 = 15,
    // where the parser's own "%of" would take 80 alone and give 32. Text with something before the
    // percentage does not match and is left to the parser.
    if (text.find('%') == std::string::npos || !percentOf.firstMatch(text)) return;
    std::size_t percent = text.find('%');
    // With a second "%" the text stays as it is, and term works from left to right: 15% of 80% is
    // 12, then 0.12.
    if (text.find('%', percent + 1) != std::string::npos) return;  // more than two pieces
    std::string_view first = std::string_view(text).substr(0, percent);
    std::string_view second = std::string_view(text).substr(percent + 1);
    std::size_t of = second.find("of");
    if (of == std::string_view::npos) return;
    text = "(" + std::string(first) + "/100)*(" + std::string(second.substr(of + 2)) + ")";
}

// --- Units -------------------------------------------------------------------------------

// The units and their conversions. Every factor is the exact legal definition of the
// unit in its base unit: the international yard and pound of 1959 (yard 0.9144 m,
// pound 0.45359237 kg, so the mile is 1609.344 m and the ounce 1/16 lb), the US
// liquid gallon of 231 cubic inches (3.785411784 L), the US legal cup of 240 mL,
// the Celsius and Fahrenheit scales (°C = K - 273.15, °F = °C × 9/5 + 32), decimal
// storage prefixes on the byte of 8 bits, and the km/h as 1/3.6 m/s.
namespace Units {
using D = Dimension;
constexpr Unit kilometers{"km", D::length, 1000.0};
constexpr Unit meters{"m", D::length, 1.0};
constexpr Unit centimeters{"cm", D::length, 0.01};
constexpr Unit millimeters{"mm", D::length, 0.001};
constexpr Unit miles{"mi", D::length, 1609.344};
constexpr Unit yards{"yd", D::length, 0.9144};
constexpr Unit feet{"ft", D::length, 0.3048};
constexpr Unit inches{"in", D::length, 0.0254};
constexpr Unit kilograms{"kg", D::mass, 1.0};
constexpr Unit grams{"g", D::mass, 0.001};
constexpr Unit poundsMass{"lb", D::mass, 0.45359237};
constexpr Unit ounces{"oz", D::mass, 0.028349523125};
constexpr Unit kelvin{"K", D::temperature, 1.0, 0.0};
constexpr Unit celsius{"°C", D::temperature, 1.0, 273.15};
// The offset is added after scaling to kelvin: 212 °F is 212 * 5/9 + 255.3722 = 373.15 K.
constexpr Unit fahrenheit{"°F", D::temperature, 5.0 / 9.0, 273.15 - 32.0 * 5.0 / 9.0};
constexpr Unit liters{"L", D::volume, 1.0};
constexpr Unit milliliters{"mL", D::volume, 0.001};
constexpr Unit gallons{"gal", D::volume, 3.785411784};
constexpr Unit cups{"cup", D::volume, 0.24};
constexpr Unit seconds{"s", D::duration, 1.0};
constexpr Unit minutes{"min", D::duration, 60.0};
constexpr Unit hours{"hr", D::duration, 3600.0};
// The base here is the bit, which has no row of its own, so no storage factor is 1. The shared 8
// cancels between units: 1 GB in MB is 8e9 / 8e6 = 1000.
constexpr Unit bytes{"B", D::informationStorage, 8.0};
constexpr Unit kilobytes{"kB", D::informationStorage, 8e3};
constexpr Unit megabytes{"MB", D::informationStorage, 8e6};
constexpr Unit gigabytes{"GB", D::informationStorage, 8e9};
constexpr Unit terabytes{"TB", D::informationStorage, 8e12};
constexpr Unit kilometersPerHour{"km/h", D::speed, 1000.0 / 3600.0};
constexpr Unit milesPerHour{"mph", D::speed, 0.44704};
constexpr Unit metersPerSecond{"m/s", D::speed, 1.0};
}  // namespace Units

struct UnitNames {
    const Unit* unit;
    // An initializer_list does not own its elements, so a row's names are read while the row
    // itself still exists, inside the lambda in units.
    std::initializer_list<const char*> names;
};

const Unit* unitNamed(std::string_view name) {
    const auto& table = units();
    // The map compares bytes, so a decomposed spelling must be composed before the lookup. ASCII
    // text is already in that form and skips the work.
    auto found = isAscii(name) ? table.find(name) : table.find(Text::nfc(name));
    return found == table.end() ? nullptr : found->second;
}

bool containsNumeric(std::string_view text) {
    if (isAscii(text)) {
        for (char c : text) {
            if (c >= '0' && c <= '9') return true;
        }
        return false;
    }
    for (std::string_view c : charactersOf(text)) {
        if (isNumeric(c)) return true;
    }
    return false;
}

}  // namespace

// --- Arithmetic ------------------------------------------------------------------------------

std::optional<double> evaluate(std::string_view input) {
    std::string text = Text::lowercased(input);  // also mends ill-formed UTF-8
    replaceAll(text, "×", "*");
    replaceAll(text, "÷", "/");
    // Must run before white space is dropped, because its pattern requires a blank after "of".
    rewritePercentOf(text);

    // Drop every whitespace character, then read what is left character by character.
    std::string compact;
    compact.reserve(text.size());
    std::vector<std::string_view> characters;
    if (isAscii(text)) {
        for (char c : text) {
            // Blanks separate nothing once removed: "1 000" is read as 1000.
            if (!Text::hasWhiteSpaceProperty(static_cast<unsigned char>(c))) compact.push_back(c);
        }
        characters.reserve(compact.size());
        for (std::size_t i = 0; i < compact.size(); ++i) characters.push_back(std::string_view(compact).substr(i, 1));
    } else {
        for (std::string_view c : charactersOf(text)) {
            if (!isWhitespaceCharacter(c)) compact.append(c);
        }
        characters = charactersOf(compact);
    }

    // The views point into `compact`, which must not change from here until parsing ends.
    Parser parser(std::move(characters));
    auto value = parser.expression();
    // Leftover characters make the whole input fail, so 2pi and 2(3) give nothing; multiplication
    // is never implied.
    if (!value || !parser.atEnd()) return std::nullopt;
    return value;
}

std::string format(double value) {
    // Whole values below 1e15 print in full. Others get ten significant digits, which hides binary
    // rounding: 0.1+0.2 shows as 0.3. Infinity and NaN also take the second path.
    if (value == std::round(value) && std::fabs(value) < 1e15) return Numbers::format("%.0f", value);
    return trimZeros(Numbers::format("%.10g", value));
}

bool looksLikeMath(std::string_view input) {
    std::string text = Text::decodeUtf8(input);
    bool hasOperator = text.find_first_of("+-*/^%()") != std::string::npos || text.find("×") != std::string::npos ||
                       text.find("÷") != std::string::npos;
    // A signed number such as "-5" contains an operator character but is already its own result,
    // so it does not count as math.
    if (hasOperator) return !Numbers::parseDouble(text).has_value();
    std::string lower = Text::lowercased(text);
    // Only a quick filter on the start of the text: "log2" passes here, yet evaluate gives nothing
    // for it because the bracket is missing.
    for (std::string_view name : {"sqrt", "sin", "cos", "tan", "ln", "log", "abs", "round"}) {
        if (Text::hasPrefix(lower, name)) return true;
    }
    return false;
}

// --- Units ---------------------------------------------------------------------------------------

const std::map<std::string, const Unit*, std::less<>>& units() {
    static const std::map<std::string, const Unit*, std::less<>> table = [] {
        using namespace Units;
        // Names are in lower case because convert lower-cases its input, so "MB" and "mb" both
        // mean megabytes. The pointers refer to constants that live as long as the program, so
        // they stay valid after these rows are gone.
        const UnitNames rows[] = {
            {&kilometers, {"km", "kilometer", "kilometers", "kilometre", "kilometres"}},
            {&meters, {"m", "meter", "meters", "metre", "metres"}},
            {&centimeters, {"cm", "centimeter", "centimeters"}},
            {&millimeters, {"mm", "millimeter", "millimeters"}},
            {&miles, {"mi", "mile", "miles"}},
            {&yards, {"yd", "yard", "yards"}},
            {&feet, {"ft", "foot", "feet"}},
            {&inches, {"in", "inch", "inches"}},
            {&kilograms, {"kg", "kilogram", "kilograms"}},
            {&grams, {"g", "gram", "grams"}},
            {&poundsMass, {"lb", "lbs", "pound", "pounds"}},
            {&ounces, {"oz", "ounce", "ounces"}},
            {&celsius, {"c", "°c", "celsius"}},
            {&fahrenheit, {"f", "°f", "fahrenheit"}},
            {&kelvin, {"k", "kelvin"}},
            {&liters, {"l", "liter", "liters", "litre", "litres"}},
            {&milliliters, {"ml", "milliliter", "milliliters"}},
            {&gallons, {"gal", "gallon", "gallons"}},
            {&cups, {"cup", "cups"}},
            {&seconds, {"s", "sec", "second", "seconds"}},
            {&minutes, {"min", "minute", "minutes"}},
            {&hours, {"h", "hr", "hour", "hours"}},
            {&bytes, {"b", "byte", "bytes"}},
            {&kilobytes, {"kb"}},
            {&megabytes, {"mb"}},
            {&gigabytes, {"gb"}},
            {&terabytes, {"tb"}},
            {&kilometersPerHour, {"kmh", "km/h", "kph"}},
            {&milesPerHour, {"mph"}},
            {&metersPerSecond, {"m/s"}},
        };
        std::map<std::string, const Unit*, std::less<>> names;
        for (const UnitNames& row : rows) {
            for (const char* name : row.names) names[name] = row.unit;
        }
        return names;
    }();
    return table;
}

std::optional<Answer> convert(std::string_view input) {
    // White space is required on both sides, which keeps the "in" inside "min" from splitting the
    // text.
    static const Platform::Regex connector(R"(\s+(in|to|as)\s+)", {.timeLimit = patternTimeLimit});
    std::string text = Text::lowercased(input);
    auto match = connector.firstMatch(text);
    if (!match) return std::nullopt;

    const Unit* target = unitNamed(Text::trimmingWhitespace(std::string_view(text).substr(match->end)));
    if (target == nullptr) return std::nullopt;

    std::string left = Text::trimmingWhitespace(std::string_view(text).substr(0, match->begin));
    auto characters = charactersOf(left);
    std::size_t numberEnd = 0;
    // Searching from the end lets the amount be an expression: in "(2+3) km" the last digit or ")"
    // closes "(2+3)", and the rest names the unit.
    for (std::size_t i = characters.size(); i-- > 0;) {
        if (isNumeric(characters[i]) || characters[i] == ")") {
            numberEnd = static_cast<std::size_t>(characters[i].data() - left.data()) + characters[i].size();
            break;
        }
    }
    // A real end is at least one byte in, so 0 can stand for "no amount", as with "km in miles".
    if (numberEnd == 0) return std::nullopt;
    std::string_view numberText = std::string_view(left).substr(0, numberEnd);
    const Unit* source = unitNamed(Text::trimmingWhitespace(std::string_view(left).substr(numberEnd)));
    if (source == nullptr || source->dimension != target->dimension) return std::nullopt;

    auto amount = Numbers::parseDouble(numberText);
    // An amount that is not a plain number, such as "(2+3)", goes through the arithmetic parser.
    if (!amount) amount = evaluate(numberText);
    if (!amount) return std::nullopt;

    double x = target->valueFromBaseUnitValue(source->baseUnitValue(*amount));
    // Only the shown text is rounded, to four decimals; the answer keeps the full value. 10 mi in
    // km is 16093.44 m, then 16.09344, shown as "16.0934 km".
    double shown = std::round(x * 10000) / 10000;
    return Answer{format(shown) + " " + std::string(target->symbol), x, std::nullopt};
}

// --- Answers -----------------------------------------------------------------------------------

std::optional<Answer> answer(std::string_view input, const ExchangeRates* rates, const std::optional<std::string>& localCode) {
    std::string text = Text::trimmingWhitespace(input);  // also mends ill-formed UTF-8
    // Leaves before any pattern runs. It also means that math without a digit, such as sqrt(pi),
    // gets no answer.
    if (!containsNumeric(text)) return std::nullopt;
    // Coming first, a unit conversion wins over a currency exchange for text that both could read.
    if (auto converted = convert(text)) return converted;
    if (rates != nullptr) {
        if (auto exchanged = exchange(text, *rates, localCode)) return exchanged;
    }
    if (looksLikeMath(text)) {
        auto value = evaluate(text);
        // evaluate returns infinity for 1/0 and NaN for sqrt(-1); this test turns both into no
        // answer.
        if (value && std::isfinite(*value)) return Answer{format(*value), *value, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace OrvoCore::Calculator
