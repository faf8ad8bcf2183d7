/*
 * Checks currency conversion from typed phrase to answer, and the exchange rates behind it. Fixed
 * tables of round rates, each in units per US dollar, let every expected amount be worked out by
 * hand as amount * target / source. The phrase tests run through one helper that compares text,
 * rate line and value, or expects no answer. The later tests cover how a service reply is filtered
 * into rates, how a single rate is looked up, and how rates are written to JSON and read back.
 */
#include "OrvoCore/Currency.hpp"

#include "Platform/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace Calculator = OrvoCore::Calculator;
using Calculator::Answer;
using OrvoCore::ExchangeRates;
using Platform::Date;

namespace {

const Date fetchedAt{1740821400};  // 2025-03-01T09:30:00Z

// From these rates 1 EUR is 35 / 0.5 = 70 THB, and 1 THB is 1 / 35 = 0.02857 USD.
ExchangeRates threeRates() { return ExchangeRates({{"USD", 1}, {"THB", 35}, {"EUR", 0.5}}, fetchedAt); }

// ABC has a rate but no everyday name, so it shows when a bare code is accepted.
ExchangeRates manyRates() {
    return ExchangeRates({{"USD", 1}, {"THB", 35}, {"EUR", 0.5}, {"JPY", 150}, {"CNY", 7}, {"GBP", 0.8}, {"HKD", 7.8},
                          {"ABC", 2}},
                         fetchedAt);
}

// The local currency is the target when the phrase names none. An empty answer means that the
// phrase must not be understood as money.
struct PhraseCase {
    std::string text;
    std::optional<std::string> local;
    std::optional<Answer> answer;
};

void expectPhrases(const ExchangeRates& rates, std::initializer_list<PhraseCase> cases) {
    for (const auto& c : cases) {
        auto answer = Calculator::exchange(c.text, rates, c.local);
        if (!c.answer) {
            EXPECT_EQ(answer, std::nullopt) << c.text;
            // Without this the checks below would read an answer that is not there.
            continue;
        }
        // A failed ASSERT leaves only this helper, so the remaining cases of the table are skipped
        // while the calling test goes on.
        ASSERT_TRUE(answer.has_value()) << c.text;
        EXPECT_EQ(answer->text, c.answer->text) << c.text;
        EXPECT_EQ(answer->detail, c.answer->detail) << c.text;
        // The tolerance is relative: an expected 3500 may be off by 0.0000035. Rounding is checked
        // through the text, so the value has to keep its full precision.
        EXPECT_NEAR(answer->value, c.answer->value, 1e-9 * std::fabs(c.answer->value)) << c.text;
    }
}

// --- Money phrases -------------------------------------------------------------------------

TEST(CalculatorExchange, WorkedExamples) {
    // "100 thb" gives 100 / 35 = 2.857, shown as 2.86. Without a target or a local currency "$5"
    // has no answer, and neither has a currency converted to itself. In "100+10%" the percentage
    // is taken of the 100, so 110 * 0.5 = 55. Amounts below a cent are written with the digits
    // they need instead of as 0.00.
    expectPhrases(threeRates(), {
        {"100 usd to thb", std::nullopt, Answer{"3500.00 THB", 3500, "1 USD = 35 THB"}},
        {"$5", "THB", Answer{"175.00 THB", 175, "1 USD = 35 THB"}},
        {"$5", std::nullopt, std::nullopt},
        {"100 thb", "USD", Answer{"2.86 USD", 100.0 / 35, "1 THB = 0.02857 USD"}},
        {"1,000 usd in eur", std::nullopt, Answer{"500.00 EUR", 500, "1 USD = 0.5 EUR"}},
        {"$5 usd", "THB", std::nullopt},          // a currency on both sides
        {"5 to thb", std::nullopt, std::nullopt},  // no source currency
        {"100 usd to usd", std::nullopt, std::nullopt},
        {"100 abc", "USD", std::nullopt},
        {"0.002 usd to eur", std::nullopt, Answer{"0.001 EUR", 0.001, "1 USD = 0.5 EUR"}},
        {"0.0001 usd to eur", std::nullopt, Answer{"5e-05 EUR", 0.00005, "1 USD = 0.5 EUR"}},
        {"100+10% usd to eur", std::nullopt, Answer{"55.00 EUR", 55, "1 USD = 0.5 EUR"}},
    });
}

TEST(CalculatorExchange, NamesSignsAndConnectingWords) {
    // Signs, words and codes may stand before or after the amount, with or without spaces. The
    // amount may be a calculation: 2 * (3 + 4) = 14, times 35 is 490. "us$" has to be tried before
    // "$", or the letters in front would be left over. A division by zero gives no answer, and
    // neither does any text after the target.
    expectPhrases(manyRates(), {
        {"฿300 in dollars", std::nullopt, Answer{"8.57 USD", 300.0 / 35, "1 THB = 0.02857 USD"}},
        {"20 quid", "USD", Answer{"25.00 USD", 25, "1 GBP = 1.25 USD"}},
        {"5000 日元 换成 人民币", std::nullopt, Answer{"233.33 CNY", 5000 * (7.0 / 150), "1 JPY = 0.04667 CNY"}},
        {"100美元兑泰铢", std::nullopt, Answer{"3500.00 THB", 3500, "1 USD = 35 THB"}},
        {"5 eur -> thb", std::nullopt, Answer{"350.00 THB", 350, "1 EUR = 70 THB"}},
        {"5eur→thb", std::nullopt, Answer{"350.00 THB", 350, "1 EUR = 70 THB"}},
        {"€5=usd", std::nullopt, Answer{"10.00 USD", 10, "1 EUR = 2 USD"}},
        {"5 euros into dollars", std::nullopt, Answer{"10.00 USD", 10, "1 EUR = 2 USD"}},
        {"100 USD TO THB", std::nullopt, Answer{"3500.00 THB", 3500, "1 USD = 35 THB"}},
        {"  2 * (3 + 4) usd as thb ", std::nullopt, Answer{"490.00 THB", 490, "1 USD = 35 THB"}},
        {"us$5", "THB", Answer{"175.00 THB", 175, "1 USD = 35 THB"}},      // longest name first
        {"hk$78 to usd", std::nullopt, Answer{"10.00 USD", 10, "1 HKD = 0.1282 USD"}},
        {"100 abc to usd", std::nullopt, Answer{"50.00 USD", 50, "1 ABC = 0.5 USD"}},  // any code with a target
        {"100 usd to abc", std::nullopt, Answer{"200.00 ABC", 200, "1 USD = 2 ABC"}},
        {"100 usd to xyz", std::nullopt, std::nullopt},
        {"100 usd to thb please", std::nullopt, std::nullopt},
        {"usd", "THB", std::nullopt},
        {"1/0 usd to thb", std::nullopt, std::nullopt},
        {"0/0 usd to thb", std::nullopt, std::nullopt},
        {"100 dollars in thb", "THB", Answer{"3500.00 THB", 3500, "1 USD = 35 THB"}},
    });
}

TEST(CalculatorExchange, YenSignFollowsTheLocalCurrency) {
    // The sign is shared by two currencies: it means CNY when that is the local currency and JPY
    // otherwise, for the normal and the full-width form alike. So 100 is 100 / 7 = 14.29 USD in
    // one case and 100 / 150 = 0.67 USD in the other. The word "yen" stays JPY whatever the local
    // currency is.
    expectPhrases(manyRates(), {
        {"¥100", "USD", Answer{"0.67 USD", 100.0 / 150, "1 JPY = 0.006667 USD"}},
        {"¥100", "CNY", std::nullopt},                // CNY to CNY
        {"¥100 to usd", "CNY", Answer{"14.29 USD", 100.0 / 7, "1 CNY = 0.1429 USD"}},
        {"￥100 to usd", "CNY", Answer{"14.29 USD", 100.0 / 7, "1 CNY = 0.1429 USD"}},
        {"￥100 to usd", std::nullopt, Answer{"0.67 USD", 100.0 / 150, "1 JPY = 0.006667 USD"}},
        {"100 yen to usd", "CNY", Answer{"0.67 USD", 100.0 / 150, "1 JPY = 0.006667 USD"}},
    });
    const auto rates = manyRates();
    EXPECT_EQ(Calculator::currencyCode("¥", rates, std::nullopt, false), "JPY");
    EXPECT_EQ(Calculator::currencyCode("￥", rates, "CNY", false), "CNY");
    // The last argument decides whether a bare code without a name in the table is accepted. Even
    // then it needs a rate, which is why "xyz" fails below.
    EXPECT_EQ(Calculator::currencyCode("abc", rates, std::nullopt, false), std::nullopt);
    EXPECT_EQ(Calculator::currencyCode("abc", rates, std::nullopt, true), "ABC");
    EXPECT_EQ(Calculator::currencyCode("xyz", rates, std::nullopt, true), std::nullopt);
}

TEST(CalculatorExchange, CurrencyNameTable) {
    const auto& names = Calculator::currencyNames();
    EXPECT_EQ(names.size(), 83u);
    std::set<std::string> codes;
    for (const auto& [name, code] : names) codes.insert(code);
    // Several names lead to the same code, so 83 names cover 32 currencies. Both counts have to be
    // updated when the table changes.
    EXPECT_EQ(codes.size(), 32u);
    EXPECT_EQ(names.at("£"), "GBP");
    EXPECT_EQ(names.at("块"), "CNY");
    EXPECT_EQ(names.at("₺"), "TRY");
    // The sign cannot be in a fixed table, as its meaning depends on the local currency.
    EXPECT_FALSE(names.contains("¥"));
}

TEST(CalculatorExchange, LongDigitRunsGiveUpQuickly) {
    // A run that fails only at its end makes the phrase pattern backtrack; the work
    // limit turns it into "no answer" instead of a stall.
    const auto rates = threeRates();
    // Each phrase below looks valid until its very end: a stray letter, a plus with nothing after
    // it, a missing target. The last one goes through answer, so the other readings tried there
    // must give up as well.
    const std::string digits(20000, '1');
    EXPECT_EQ(Calculator::exchange(digits + " usd to thb x", rates, std::nullopt), std::nullopt);
    EXPECT_EQ(Calculator::exchange(digits + "+", rates, "THB"), std::nullopt);
    EXPECT_EQ(Calculator::answer(digits + " " + digits + " usd to ", rates, "THB"), std::nullopt);
}

TEST(CalculatorMoney, AmountsAndRates) {
    // Zero and amounts from a cent up get two decimals. Smaller ones keep significant digits,
    // since 0.001234 would otherwise read as 0.00. The sign plays no part in the choice: -0.005 is
    // treated like 0.005.
    const std::pair<double, const char*> money[] = {
        {3500, "3500.00"}, {0, "0.00"}, {0.01, "0.01"}, {-2.5, "-2.50"},
        {0.001234, "0.001234"}, {0.0012, "0.0012"}, {0.00005, "5e-05"}, {-0.005, "-0.005"},
    };
    for (const auto& [value, text] : money) EXPECT_EQ(Calculator::money(value), text) << value;
    // Larger rates are rounded to four decimals without trailing zeros, so 1234.56789 becomes
    // 1234.5679. Small ones keep four significant digits instead, so 1 / 35 becomes 0.02857 and
    // not 0.0286.
    const std::pair<double, const char*> rates[] = {
        {35, "35"}, {1.08, "1.08"}, {1, "1"}, {1234.56789, "1234.5679"}, {1.0 / 35, "0.02857"},
        {0.5, "0.5"}, {0.00001234, "1.234e-05"}, {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : rates) EXPECT_EQ(Calculator::rateText(value), text) << value;
}

// --- Answers with rates ----------------------------------------------------------------------

TEST(CalculatorAnswer, UnitsFirstThenMoneyThenArithmetic) {
    const auto rates = manyRates();
    // "Pound" is both a weight and a currency. With kg as the target the unit reading answers
    // first; with usd on the next line it cannot, and the money reading gives 1 / 0.8 = 1.25.
    EXPECT_EQ(Calculator::answer("1 pound to kg", rates, "USD")->text, "0.4536 kg");
    EXPECT_EQ(Calculator::answer("1 pound to usd", rates, "USD")->text, "1.25 USD");
    EXPECT_EQ(Calculator::answer("$20 in thb", rates, "USD")->text, "700.00 THB");
    // Without rates a money phrase has no answer; it is not cut down to its number.
    EXPECT_EQ(Calculator::answer("$20 in thb", std::optional<ExchangeRates>(), "USD"), std::nullopt);
    EXPECT_EQ(Calculator::answer("2+3", rates, "USD"), (Answer{"5", 5, std::nullopt}));
    // A number alone is not a calculation, so there is nothing to answer.
    EXPECT_EQ(Calculator::answer("42", rates, "USD"), std::nullopt);
    EXPECT_EQ(Calculator::answer("usd", rates, "THB"), std::nullopt);  // no digit at all
    EXPECT_EQ(Calculator::answer("  $5\t", rates, "THB")->text, "175.00 THB");
}

// --- The service's reply ----------------------------------------------------------------------

TEST(ExchangeRatesParse, KeepsThreeCharacterPositiveRates) {
    // Entries that do not fit are dropped one by one and the rest of the reply is kept. "usdx" is
    // too long, and 1e-400 is too small for a double and becomes zero, which is not positive.
    // Lower-case codes are raised, so "thb" ends up as THB. Length counts characters: ÅÅÅ is
    // three, though it takes more bytes in UTF-8.
    auto rates = ExchangeRates::parse(
        R"({"result":"success","base_code":"USD","rates":{"USD":1,"thb":35.5,"EUR":0.92,"usdx":2,"ZZZ":0,)"
        R"("NEG":-1,"BOO":true,"STR":"3","NUL":null,"TNY":1e-400,"ÅÅÅ":4}})",
        fetchedAt);
    ASSERT_TRUE(rates.has_value());
    EXPECT_EQ(rates->rates, (std::map<std::string, double, std::less<>>{{"USD", 1}, {"THB", 35.5}, {"EUR", 0.92}, {"ÅÅÅ", 4}}));
    // The time comes from the caller, not from the reply.
    EXPECT_EQ(rates->fetched, fetchedAt);
}

TEST(ExchangeRatesParse, RefusesOtherReplies) {
    // A usable reply is an object whose result is the string "success" and whose rates still hold
    // USD and at least one other currency after filtering. Anything else, broken JSON and invalid
    // UTF-8 included, gives an empty result and not an exception.
    const char* replies[] = {
        R"({"result":"error","rates":{"USD":1,"EUR":0.9}})",
        R"({"rates":{"USD":1,"EUR":0.9}})",
        R"({"result":true,"rates":{"USD":1,"EUR":0.9}})",
        R"({"result":"success","rates":{"EUR":0.9,"THB":35}})",   // no USD
        R"({"result":"success","rates":{"USD":1}})",              // USD alone
        R"({"result":"success","rates":{"USD":1,"EUR":0}})",      // only USD survives
        R"({"result":"success","rates":[1,2]})",
        R"({"result":"success"})",
        R"([{"result":"success","rates":{"USD":1,"EUR":0.9}}])",
        R"({"result":"success","rates":{"USD":1,"EUR":0.9})",    // cut short
        "",
        "\xFF\xFE",
    };
    for (const char* reply : replies) EXPECT_EQ(ExchangeRates::parse(reply, fetchedAt), std::nullopt) << reply;
    // A parser that calls itself for every bracket could run out of stack on this depth, so the
    // nesting has to be refused in an orderly way.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(ExchangeRates::parse(deep, fetchedAt), std::nullopt);
}

TEST(ExchangeRatesRate, TargetOverSource) {
    const auto rates = threeRates();
    EXPECT_EQ(rates.rate("USD", "THB"), 35.0);
    // Both rates are per dollar, so the dollar cancels out when the target is divided by the
    // source.
    EXPECT_EQ(rates.rate("THB", "EUR"), 0.5 / 35);
    EXPECT_EQ(rates.rate("USD", "USD"), 1.0);
    EXPECT_EQ(rates.rate("USD", "JPY"), std::nullopt);
    EXPECT_EQ(rates.rate("JPY", "USD"), std::nullopt);
    // The lookup is case-sensitive; turning typed text into upper-case codes happens before it.
    EXPECT_EQ(rates.rate("usd", "THB"), std::nullopt);
    // The constructor keeps a zero rate that parse would have dropped. As a source it would mean
    // dividing by zero, so there is no rate; as a target it simply gives 0.
    const ExchangeRates zero({{"USD", 1}, {"ZZZ", 0}}, fetchedAt);
    EXPECT_EQ(zero.rate("ZZZ", "USD"), std::nullopt);
    EXPECT_EQ(zero.rate("USD", "ZZZ"), 0.0);
}

TEST(ExchangeRatesEndpoint, IsAnHttpsOriginWithoutPathOrQuery) {
    std::string_view endpoint = ExchangeRates::endpoint();
    // This has to stop the test, because the next line cuts off the eight characters of the
    // scheme.
    ASSERT_TRUE(endpoint.starts_with("https://"));
    std::string_view rest = endpoint.substr(8);
    EXPECT_FALSE(rest.empty());
    // None of these characters may follow the host, not even a final slash.
    EXPECT_EQ(rest.find_first_of("/?#"), std::string_view::npos);
}

// --- The stored form ------------------------------------------------------------------------------

TEST(ExchangeRatesStored, WritesSortedCompactJsonWithAnIsoDate) {
    // The currencies come out in code order whatever order they were given in, and whole numbers
    // are written without a decimal point.
    EXPECT_EQ(threeRates().toJson(), R"({"fetched":"2025-03-01T09:30:00Z","rates":{"EUR":0.5,"THB":35,"USD":1}})");
    const ExchangeRates fractional({{"USD", 1}, {"EUR", 0.91}}, Date{1740821400.25});
    EXPECT_EQ(fractional.toJson(), R"({"fetched":"2025-03-01T09:30:00.25Z","rates":{"EUR":0.91,"USD":1}})");
    for (const auto& rates : {threeRates(), fractional, manyRates()}) EXPECT_EQ(ExchangeRates::fromJson(rates.toJson()), rates);
    // JSON has no way to write infinity, so writing throws instead of storing something that could
    // not be read back.
    const ExchangeRates broken({{"USD", std::numeric_limits<double>::infinity()}}, fetchedAt);
    EXPECT_THROW(broken.toJson(), Platform::Json::EncodeError);
}

TEST(ExchangeRatesStored, ReadingNeedsBothKeys) {
    // The order of the keys does not matter when reading.
    EXPECT_EQ(ExchangeRates::fromJson(R"({"rates":{"USD":1,"THB":35,"EUR":0.5},"fetched":"2025-03-01T09:30:00Z"})"),
              threeRates());
    // Stored rates are read strictly. Where parse would skip a rate given as text or as true, one
    // such entry here refuses the whole document. The date must be ISO text, so a plain number is
    // refused as well.
    const char* broken[] = {
        R"({"rates":{"USD":1}})",
        R"({"fetched":"2025-03-01T09:30:00Z"})",
        R"({"rates":{"USD":"1"},"fetched":"2025-03-01T09:30:00Z"})",
        R"({"rates":{"USD":true},"fetched":"2025-03-01T09:30:00Z"})",
        R"({"rates":[],"fetched":"2025-03-01T09:30:00Z"})",
        R"({"rates":{"USD":1},"fetched":"yesterday"})",
        R"({"rates":{"USD":1},"fetched":757000000})",
        R"([])",
        "{",
    };
    for (const char* json : broken) EXPECT_THROW(ExchangeRates::fromJson(json), Platform::Json::DecodeError) << json;
}

}  // namespace
