#pragma once
// The launcher's inline calculator: sums typed into the search field, unit
// conversions such as "5 km in mi", and the one per-keystroke entry point that also
// tries currency conversion (the rates and currency names are in Currency.hpp).
// Everything here is pure computation on values and never throws.
#include "OrvoCore/Export.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct ExchangeRates;

namespace Calculator {

// An inline answer: what the launcher shows, the unrounded number behind it and an
// optional second line (only currency conversions set one).
struct Answer {
    std::string text;
    double value = 0;
    std::optional<std::string> detail;

    friend bool operator==(const Answer&, const Answer&) = default;
};

// Nesting beyond this many levels (brackets, signs and powers together) is not
// evaluated: the parser recurses once per level, and pasted text must not be able to
// exhaust the stack.
constexpr int maxNesting = 1000;

// The value of an arithmetic expression: + - * / (also × ÷), "^" (right-associative,
// looser than a sign), percentages ("15% of 80", "200+10%", "10%of50", "7%3"),
// brackets, pi, e and sqrt sin cos tan ln log abs round. Absent when the text is not
// an expression or nests deeper than maxNesting. The value may be infinite or NaN
// (division by zero): callers that show it test it.
std::optional<double> evaluate(std::string_view text);

// The text shown for a number: whole numbers below 1e15 without a fraction, others
// with ten significant digits and no trailing zeros ("0.3333333333", "1e+15", "inf").
// "." is always the decimal point.
std::string format(double value);

// Whether a text is worth evaluating: it holds an operator sign and is not a plain
// number ("2-5" but not "-5"), or it begins with a function name.
bool looksLikeMath(std::string_view text);

// --- Units -------------------------------------------------------------------------

enum class Dimension { length, mass, temperature, volume, duration, informationStorage, speed };

// A unit of measure, converted linearly through its dimension's base unit (metres,
// kilograms, kelvins, litres, seconds, bits, metres per second).
struct Unit {
    std::string_view symbol;
    Dimension dimension;
    double coefficient;    // base units in one of this unit
    double constant = 0;   // offset added after the coefficient (temperatures)

    double baseUnitValue(double value) const { return value * coefficient + constant; }
    double valueFromBaseUnitValue(double baseValue) const { return (baseValue - constant) / coefficient; }
};

// The unit names a user may type (lower case; 85 names for 30 units), built once.
const std::map<std::string, const Unit*, std::less<>>& units();

// "5 km in mi", "100 f to c", "(2+3) km to m": the amount converted and rounded to
// four decimals, followed by the target unit's symbol ("3.1069 mi"). Absent for any
// other text. The text is expected trimmed.
std::optional<Answer> convert(std::string_view text);

// --- Answers -----------------------------------------------------------------------

// The one inline answer for the typed text, tried as a unit conversion, then (only
// with rates) a currency conversion, then arithmetic. Plain numbers, texts without a
// digit and sums that are infinite or NaN give no answer. Pass nullptr when the host
// has no rates; `localCode` is the user's own currency code, used when a money
// phrase names no target. (An overload taking std::optional<ExchangeRates> is in
// Currency.hpp.)
std::optional<Answer> answer(std::string_view text, const ExchangeRates* rates = nullptr,
                             const std::optional<std::string>& localCode = std::nullopt);

}  // namespace Calculator
}  // namespace OrvoCore

ORVO_EXPORT_END
