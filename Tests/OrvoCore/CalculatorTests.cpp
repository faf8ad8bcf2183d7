/*
 * Tests the calculator in layers: evaluate turns an expression into a number, format turns a
 * number into text, convert handles unit phrases, and answer picks between them for typed input.
 * An absent result means that the text is not something to calculate. Infinity and NaN are real
 * results of evaluate, and it is answer that drops them. Most tests run a table of inputs against
 * the displayed text, and the unit table is checked against a second one written out here.
 */
#include "OrvoCore/Calculator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace Calculator = OrvoCore::Calculator;
using Calculator::Answer;

namespace {

// Builds the very deep or very long inputs of the nesting test.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// --- Arithmetic --------------------------------------------------------------------------

struct EvaluateCase {
    std::string text;
    // The evaluate tests dereference this without a check, so each row in their tables must have a
    // value.
    std::optional<std::string> shown;  // Calculator::format of the value; absent = no value
};

// A sign binds tighter than a power, so -2^2 is (-2)^2 = 4. Powers group from the right: 2^3^2 is
// 2^9 = 512. Subtraction groups from the left: 10-2-3 is 8-3 = 5.
TEST(CalculatorEvaluate, WorkedExamplesAndPrecedence) {
    const EvaluateCase cases[] = {
        {"2+3", "5"},
        {"1/3", "0.3333333333"},
        {"2 × 3", "6"},
        {"8 ÷ 2", "4"},
        {"10-2-3", "5"},
        {"2+3*4", "14"},
        {"-2^2", "4"},
        {"2^3^2", "512"},
        {"2^-1", "0.5"},
        {"-(2+3)", "-5"},
        {"+-+3", "-3"},
        {"((1+2)*(3+4))", "21"},
        {"PI×2", "6.283185307"},
        {"e", "2.718281828"},
        {"999999999999999+1", "1e+15"},
        {".5+.5", "1"},
        {"5.", "5"},
        {" 1 \t+\n2\r\n", "3"},
        {"1\xC2\xA0+\xE3\x80\x80" "2", "3"},  // no-break and ideographic spaces are removed too
    };
    for (const auto& c : cases) {
        auto value = Calculator::evaluate(c.text);
        // ASSERT ends the test at the first row without a value, because the next line would
        // dereference an empty optional.
        ASSERT_TRUE(value.has_value()) << c.text;
        // Comparing the formatted text hides floating-point noise beyond the tenth digit.
        EXPECT_EQ(Calculator::format(*value), *c.shown) << c.text;
    }
}

// What surrounds "%" decides its meaning. Before an operand it is a remainder with the sign of the
// left side: -7%3 is -1. After a lone term that is added or subtracted it is a share of the
// running value: 100-10%-10% goes 100, 90, 81. Elsewhere it divides by 100, so 200+10%*2 is 200 +
// 0.1*2 = 200.2. With "of", everything to the right is the base: 15% of 80+20 is 0.15*100 = 15.
TEST(CalculatorEvaluate, Percentages) {
    const EvaluateCase cases[] = {
        {"15% of 80", "12"},
        {"15 % of 80", "12"},
        {"12.5% of 80", "10"},
        {"15% OF 80", "12"},
        {"15% of 80+20", "15"},       // "(15/100)*(80+20)"
        {"10%", "0.1"},
        {"200 + 10%", "220"},
        {"200 - 10 %", "180"},
        {"100-10%-10%", "81"},        // each percentage of the running value
        {"200+(10)%", "220"},
        {"200+2×10%", "200.2"},       // a product inside: plain postfix percent
        {"200+10%*2", "200.2"},
        {"50+10%of20", "52"},
        {"10%of50", "5"},
        {"50%×4", "2"},
        {"(50)%", "0.5"},
        {"7%3", "1"},
        {"-7%3", "-1"},
        {"7.5%2", "1.5"},
    };
    for (const auto& c : cases) {
        auto value = Calculator::evaluate(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(Calculator::format(*value), *c.shown) << c.text;
    }
}

// Names ignore case and angles are in radians. Halves round away from zero, so -2.5 gives -3. In
// doubles, sqrt(2)^2 comes out slightly above 2, and the ten-digit format shows it as 2.
TEST(CalculatorEvaluate, NamedFunctionsAndConstants) {
    const EvaluateCase cases[] = {
        {"sqrt(16)", "4"},
        {"SQRT(2)^2", "2"},
        {"abs(-3)", "3"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(2.4999)", "2"},
        {"log(1000)", "3"},
        {"ln(e)", "1"},
        {"cos(0)", "1"},
        {"sin(pi/2)", "1"},
        {"tan(0)", "0"},
        {"sqrt(sqrt(256))", "4"},
    };
    for (const auto& c : cases) {
        auto value = Calculator::evaluate(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(Calculator::format(*value), *c.shown) << c.text;
    }
}

// The whole text must parse; a valid beginning such as "1+2" in "1+2)" earns no partial result.
// Since exponents are refused, a formatted result such as "1e+15" cannot be fed back in.
TEST(CalculatorEvaluate, NotAnExpression) {
    const char* cases[] = {
        "",
        "   ",
        "sqrt 16",   // no "(" after the name
        "sqrt16",
        "sqrt(16",
        "foo(2)",
        "pie",
        "(1+2",
        "1+2)",
        "()",
        "2pi",       // no implicit multiplication
        "2(3)",
        "1e5",       // no exponent notation
        "1e15+0",
        "1.2.3",
        ".",
        "½+1",       // numeric, but not a decimal number
        "\xD9\xA3+1",  // Arabic-Indic three
        "2+",
        "*2",
        "2**3",
        "10%%",
        "3!",
        "0x10+1",
    };
    for (const char* text : cases) EXPECT_EQ(Calculator::evaluate(text), std::nullopt) << text;
}

// An expression that parses has a value even when the value is not finite, so callers of evaluate
// must check for infinity and NaN themselves.
TEST(CalculatorEvaluate, DivisionByZeroIsLeftToTheCaller) {
    auto infinite = Calculator::evaluate("1/0");
    ASSERT_TRUE(infinite.has_value());
    EXPECT_TRUE(std::isinf(*infinite));
    auto notANumber = Calculator::evaluate("0/0");
    ASSERT_TRUE(notANumber.has_value());
    EXPECT_TRUE(std::isnan(*notANumber));
    // The remainder by zero is NaN, not infinity.
    EXPECT_TRUE(std::isnan(*Calculator::evaluate("5%0")));
}

TEST(CalculatorEvaluate, NestingIsBoundedInsteadOfExhaustingTheStack) {
    const int n = Calculator::maxNesting;
    // Up to the bound every kind of nesting still evaluates.
    EXPECT_EQ(Calculator::evaluate(repeated("(", n) + "7" + repeated(")", n)), 7.0);
    // The result is 7 and not -7 only while maxNesting is even; an odd bound would need the
    // opposite sign here.
    EXPECT_EQ(Calculator::evaluate(repeated("-", n) + "7"), 7.0);
    // Powers group from the right, so each "1^" opens one more level, just as a parenthesis does.
    EXPECT_EQ(Calculator::evaluate(repeated("1^", n) + "1"), 1.0);
    EXPECT_EQ(Calculator::evaluate(repeated("sqrt(", n) + "1" + repeated(")", n)), 1.0);
    // One more level gives no value; far more must not crash.
    EXPECT_EQ(Calculator::evaluate(repeated("(", n + 1) + "7" + repeated(")", n + 1)), std::nullopt);
    EXPECT_EQ(Calculator::evaluate(repeated("-", n + 1) + "7"), std::nullopt);
    EXPECT_EQ(Calculator::evaluate(repeated("1^", n + 1) + "1"), std::nullopt);
    // Signs and parentheses draw on the same bound. Each "-(" costs two levels, so n/2 + 1 of them
    // need more than n although neither kind alone exceeds it.
    EXPECT_EQ(Calculator::evaluate(repeated("-(", n / 2 + 1) + "7" + repeated(")", n / 2 + 1)), std::nullopt);
    EXPECT_EQ(Calculator::evaluate(repeated("-", 100000) + "1"), std::nullopt);
    EXPECT_EQ(Calculator::evaluate(repeated("(", 100000) + "1" + repeated(")", 100000)), std::nullopt);
    EXPECT_EQ(Calculator::evaluate(repeated("2^", 100000) + "2"), std::nullopt);
    // Here the parentheses are also left open, and the depth has to be cut off through answer as
    // well.
    EXPECT_EQ(Calculator::answer(repeated("(", 100000) + "1"), std::nullopt);
    // Long flat sums are not nesting.
    EXPECT_EQ(Calculator::evaluate(repeated("1+", 100000) + "1"), 100001.0);
}

TEST(CalculatorFormat, WholeNumbersAndTenSignificantDigits) {
    // Whole numbers below 1e15 are printed in full, so 999999999999999 keeps its 15 digits while
    // 1e15 switches to an exponent. Other values get ten significant digits: 123456789.123 becomes
    // 123456789.1. Negative zero keeps its sign, but NaN loses it.
    const std::pair<double, const char*> cases[] = {
        {5, "5"},
        {-0.0, "-0"},
        {-12, "-12"},
        {2.5, "2.5"},
        {1.0 / 3, "0.3333333333"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1e+15"},
        {999999999999999, "999999999999999"},
        {123456789.123, "123456789.1"},
        {1e-7, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Calculator::format(value), text) << value;
}

// This is only a filter in front of the evaluator: true does not promise a valid expression.
// "logarithm" passes because it contains "log", and a bare "Sqrt" passes too, though neither can
// be evaluated. A text that reads as one number is turned away even with a sign or exponent, so
// the "-" in "-5" does not count as an operator while the one in "2-5" does.
TEST(CalculatorLooksLikeMath, OperatorsUnlessAPlainNumberOrAFunctionName) {
    const std::pair<const char*, bool> cases[] = {
        {"42", false},
        {"-5", false},
        {"+3", false},
        {"-1e5", false},
        {"2-5", true},
        {"(5)", true},
        {"2×3", true},
        {"6÷3", true},
        {"10%", true},
        {"sqrt(2)", true},
        {"Sqrt", true},
        {"logarithm", true},
        {"round", true},
        {"pi", false},
        {"hello", false},
        {"12 apples", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Calculator::looksLikeMath(text), expected) << text;
}

// --- Units -------------------------------------------------------------------------------------

struct UnitDefinition {
    const char* symbol;
    Calculator::Dimension dimension;
    // A value converts to the base as zeroInBase + value * inBase. For 100 °F that is 255.3722 +
    // 55.5556 = 310.9278 K, and taking off 273.15 gives 37.7778 °C.
    double inBase;           // base-unit value of one unit
    double zeroInBase = 0;   // base-unit value of zero (temperatures)
    // Spelled in lower case because the table is searched by the exact key; phrases such as "1 KB
    // TO B" work because convert ignores case.
    std::set<std::string> names;
};

// Written from the definitions, independently of the calculator's own table.
std::vector<UnitDefinition> definitions() {
    using D = Calculator::Dimension;
    // Lengths build on the inch of 0.0254 m, so a yard is 0.9144 m and a mile 1760 * 0.9144 =
    // 1609.344 m.
    const double inch = 2.54 / 100, foot = 12 * inch, yard = 3 * foot, pound = 0.45359237;
    // The bases are metre, kilogram, kelvin, litre, second, bit and metre per second. "b" means
    // byte, hence 8, and the storage prefixes are decimal, so 1 kB is 1000 B. The gallon is 231
    // cubic inches, computed in cubic metres and multiplied by 1000 to get litres.
    return {
        {"km", D::length, 1000, 0, {"km", "kilometer", "kilometers", "kilometre", "kilometres"}},
        {"m", D::length, 1, 0, {"m", "meter", "meters", "metre", "metres"}},
        {"cm", D::length, 0.01, 0, {"cm", "centimeter", "centimeters"}},
        {"mm", D::length, 0.001, 0, {"mm", "millimeter", "millimeters"}},
        {"mi", D::length, 1760 * yard, 0, {"mi", "mile", "miles"}},
        {"yd", D::length, yard, 0, {"yd", "yard", "yards"}},
        {"ft", D::length, foot, 0, {"ft", "foot", "feet"}},
        {"in", D::length, inch, 0, {"in", "inch", "inches"}},
        {"kg", D::mass, 1, 0, {"kg", "kilogram", "kilograms"}},
        {"g", D::mass, 0.001, 0, {"g", "gram", "grams"}},
        {"lb", D::mass, pound, 0, {"lb", "lbs", "pound", "pounds"}},
        {"oz", D::mass, pound / 16, 0, {"oz", "ounce", "ounces"}},
        {"°C", D::temperature, 1, 273.15, {"c", "°c", "celsius"}},
        {"°F", D::temperature, 5.0 / 9, 273.15 - 32 * 5.0 / 9, {"f", "°f", "fahrenheit"}},
        {"K", D::temperature, 1, 0, {"k", "kelvin"}},
        {"L", D::volume, 1, 0, {"l", "liter", "liters", "litre", "litres"}},
        {"mL", D::volume, 0.001, 0, {"ml", "milliliter", "milliliters"}},
        {"gal", D::volume, 231 * inch * inch * inch * 1000, 0, {"gal", "gallon", "gallons"}},
        {"cup", D::volume, 0.24, 0, {"cup", "cups"}},
        {"s", D::duration, 1, 0, {"s", "sec", "second", "seconds"}},
        {"min", D::duration, 60, 0, {"min", "minute", "minutes"}},
        {"hr", D::duration, 3600, 0, {"h", "hr", "hour", "hours"}},
        {"B", D::informationStorage, 8, 0, {"b", "byte", "bytes"}},
        {"kB", D::informationStorage, 8e3, 0, {"kb"}},
        {"MB", D::informationStorage, 8e6, 0, {"mb"}},
        {"GB", D::informationStorage, 8e9, 0, {"gb"}},
        {"TB", D::informationStorage, 8e12, 0, {"tb"}},
        {"km/h", D::speed, 1 / 3.6, 0, {"kmh", "km/h", "kph"}},
        {"mph", D::speed, 1760 * yard / 3600, 0, {"mph"}},
        {"m/s", D::speed, 1, 0, {"m/s"}},
    };
}

TEST(CalculatorUnits, EveryNameReachesItsUnitAndEveryUnitItsBaseAndBack) {
    const auto& units = Calculator::units();
    std::size_t names = 0;
    // Counts units by address, so all names of one unit must lead to the same object and not to
    // equal copies.
    std::set<const Calculator::Unit*> distinct;
    for (const auto& definition : definitions()) {
        for (const std::string& name : definition.names) {
            ++names;
            auto found = units.find(name);
            ASSERT_NE(found, units.end()) << name;
            const Calculator::Unit& unit = *found->second;
            distinct.insert(&unit);
            EXPECT_EQ(unit.symbol, definition.symbol) << name;
            EXPECT_EQ(unit.dimension, definition.dimension) << name;
            // Subtracting the value at zero removes the temperature offset and leaves the pure
            // scale, which the next check complements with the offset alone.
            EXPECT_NEAR(unit.baseUnitValue(1) - unit.baseUnitValue(0), definition.inBase, 1e-12 * definition.inBase) << name;
            EXPECT_NEAR(unit.baseUnitValue(0), definition.zeroInBase, 1e-12) << name;
            for (double value : {0.0, 1.0, -40.0, 12345.678}) {
                // The tolerance grows with the value, from 1e-9 at zero to about 1.2e-5 at
                // 12345.678.
                EXPECT_NEAR(unit.valueFromBaseUnitValue(unit.baseUnitValue(value)), value, 1e-9 * (1 + std::fabs(value))) << name;
            }
        }
    }
    // The first count guards the list above and the second the calculator's table. As each listed
    // name was found, equal counts mean that the calculator knows no further names.
    EXPECT_EQ(names, 85u);
    EXPECT_EQ(units.size(), 85u);
    EXPECT_EQ(distinct.size(), 30u);
}

struct ConvertCase {
    std::string text;
    std::optional<std::string> shown;
};

// Results show at most four decimals without trailing zeros, and carry the unit's own symbol
// whatever was typed: "lbs" gives "lb" and "h" gives "hr". The phrase is split at the first
// connecting word, so "5 in in cm" leaves a bare "5" with no unit, while "5 inches in cm" works.
// The amount may be an expression, but is tried as a plain number first, which lets "1e3" through
// although evaluate refuses it.
TEST(CalculatorConvert, Phrases) {
    const ConvertCase cases[] = {
        {"5 km in mi", "3.1069 mi"},
        {"100 f to c", "37.7778 °C"},
        {"0 c to f", "32 °F"},
        {"-40 c to f", "-40 °F"},
        {"300 k to c", "26.85 °C"},
        {"20 °c as °f", "68 °F"},
        {"5 inches in cm", "12.7 cm"},
        {"5km in m", "5000 m"},
        {"5 km   to\tm", "5000 m"},
        {"1 KB TO B", "1000 B"},
        {"1 tb to gb", "1000 GB"},
        {"1 mi to km", "1.6093 km"},
        {"1 lb to oz", "16 oz"},
        {"1 kg to lbs", "2.2046 lb"},
        {"1 gal to l", "3.7854 L"},
        {"2 cups to ml", "480 mL"},
        {"90 min to h", "1.5 hr"},
        {"1 hour to seconds", "3600 s"},
        {"100 kmh to mph", "62.1371 mph"},
        {"36 km/h to m/s", "10 m/s"},
        {"(2+3) km to m", "5000 m"},
        {"2×3 km to m", "6000 m"},
        {"1e3 m to km", "1 km"},          // the amount is read as a number first
        {"12 ft in yd", "4 yd"},
        {"5 km to kg", std::nullopt},      // length and mass
        {"5 km", std::nullopt},
        {"km to m", std::nullopt},
        {"5 in in cm", std::nullopt},      // the first " in " is the connecting word
        {"5 in to cm", std::nullopt},
        {"5 km in miles please", std::nullopt},
        {"5 parsecs to m", std::nullopt},
        {"five km to m", std::nullopt},
        {"5 km to", std::nullopt},
        {"sqrt(4) km to m", "2000 m"},     // the amount runs to the last digit or ")"
    };
    for (const auto& c : cases) {
        auto answer = Calculator::convert(c.text);
        if (!c.shown) {
            EXPECT_EQ(answer, std::nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(answer.has_value()) << c.text;
        EXPECT_EQ(answer->text, *c.shown) << c.text;
        // A unit conversion has nothing to add in detail.
        EXPECT_EQ(answer->detail, std::nullopt) << c.text;
    }
}

TEST(CalculatorConvert, ValueIsUnrounded) {
    auto answer = Calculator::convert("5 km in mi");
    ASSERT_TRUE(answer.has_value());
    // Rounding affects the text only: the value stays 3.10685596... where the text says 3.1069.
    EXPECT_DOUBLE_EQ(answer->value, 5000 / 1609.344);
    EXPECT_NEAR(answer->value, 3.10685596, 1e-8);
}

// --- Answers without rates ---------------------------------------------------------------------

TEST(CalculatorAnswer, DispatchWithoutRates) {
    // Each way to get no answer appears here. "42" is stopped as a plain number, "2 apples + 3"
    // has an operator but does not parse, and "1/0" parses but is not finite. "5 km to mi"
    // contains no operator, so conversions cannot depend on the test for math.
    const ConvertCase cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"42", std::nullopt},               // plain numbers are no sums
        {"-5", std::nullopt},
        {"2+3", "5"},
        {" \t2+3  ", "5"},
        {"2+3\n", "5"},                     // not trimmed, but the evaluator drops it
        {"1/3", "0.3333333333"},
        {"1/0", std::nullopt},
        {"0/0", std::nullopt},
        {"sqrt 16", std::nullopt},
        {"sqrt(16)", "4"},
        {"12.5% of 80", "10"},
        {"5 km to mi", "3.1069 mi"},
        {"$20 in thb", std::nullopt},       // a money phrase without rates has no operator
        {"hello world", std::nullopt},
        {"2 apples + 3", std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = Calculator::answer(c.text);
        if (!c.shown) {
            EXPECT_EQ(answer, std::nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(answer.has_value()) << c.text;
        EXPECT_EQ(answer->text, *c.shown) << c.text;
    }
    // Compares the whole answer: text, unrounded value and absent detail.
    EXPECT_EQ(Calculator::answer("2+3"), (Answer{"5", 5, std::nullopt}));
}

TEST(CalculatorAnswer, IllFormedUtf8GetsNoAnswerButNoFailure) {
    // The literal is split because "3" is a hex digit and would otherwise extend the escape. The
    // "+" makes the text look like math, so the bad byte is not screened out for want of an
    // operator.
    EXPECT_EQ(Calculator::answer("2+\xFF" "3"), std::nullopt);
    // A lead byte with nothing after it checks that decoding stops at the end of the text.
    EXPECT_EQ(Calculator::evaluate("\xC3"), std::nullopt);
    EXPECT_EQ(Calculator::convert("5 km\xFF to m"), std::nullopt);
}

}  // namespace
