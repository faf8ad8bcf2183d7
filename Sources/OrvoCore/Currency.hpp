#pragma once
// Exchange rates fetched by the host, and money phrases converted with them:
// "100 usd to eur", "$5", "฿300 in dollars", "20 quid", "5000 日元 换成 人民币".
#include "OrvoCore/Calculator.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Date.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// Rates against the service's common base currency, and when the host fetched them.
struct ExchangeRates {
    // Currency code (three upper-case characters) to the units of that currency that
    // one unit of the base currency buys. Readers keep only finite values above zero.
    std::map<std::string, double, std::less<>> rates;
    Platform::Date fetched;

    ExchangeRates() = default;
    ExchangeRates(std::map<std::string, double, std::less<>> perCurrency, Platform::Date fetchedAt)
        : rates(std::move(perCurrency)), fetched(fetchedAt) {}

    // Reads the service's reply: an object whose "result" is "success" and whose
    // "rates" map codes to numbers. Members whose name is not three characters or whose
    // value is not a finite number above zero are skipped; names are upper-cased.
    // Absent unless the table holds "USD" and at least two entries.
    static std::optional<ExchangeRates> parse(std::string_view reply, Platform::Date fetched);

    // Units of `to` that one unit of `from` buys; absent unless both are known (and
    // `from` above zero).
    std::optional<double> rate(std::string_view from, std::string_view to) const;

    // The address the host fetches: the service's https origin, without path or query.
    // A deployment setting (ORVO_EXCHANGE_RATES_ENDPOINT at build time).
    static std::string_view endpoint();

    // Stored form, kept by the host between fetches: {"fetched": date, "rates": {...}},
    // compact with sorted keys; the date is ISO 8601 in UTC with as many fraction digits
    // as the instant needs ("2025-03-01T09:30:00.25Z"). Throws Platform::Json::EncodeError
    // for a rate that JSON cannot hold (NaN, infinity).
    std::string toJson() const;
    // Reads the stored form; both keys are required and every rate must be a number.
    // Throws Platform::Json::DecodeError.
    static ExchangeRates fromJson(std::string_view json);

    friend bool operator==(const ExchangeRates&, const ExchangeRates&) = default;
};

namespace Calculator {

// The currency names users type (lower case) and their codes; 83 names, built once.
// The yen sign is not among them: it depends on the local currency.
const std::map<std::string, std::string, std::less<>>& currencyNames();

// The code a typed currency word stands for: "¥"/"￥" (CNY when the local code is
// "CNY", otherwise JPY), a name of currencyNames(), or, only when `anyCode` is true,
// any three-character word whose upper-case form is a code in the rates.
std::optional<std::string> currencyCode(std::string_view word, const ExchangeRates& rates,
                                        const std::optional<std::string>& localCode, bool anyCode);

// A money phrase converted: "100 usd to thb" gives "3500.00 THB" with the detail
// "1 USD = 35 THB". Without a target currency the local code is the target. Absent
// for any other text.
std::optional<Answer> exchange(std::string_view text, const ExchangeRates& rates,
                               const std::optional<std::string>& localCode);

// An amount of money: two decimals, or four significant digits below 0.01 ("0.001234").
std::string money(double value);
// A rate: four decimals from 1 up, four significant digits below, trailing zeros dropped.
std::string rateText(double rate);

inline std::optional<Answer> answer(std::string_view text, const ExchangeRates& rates,
                                    const std::optional<std::string>& localCode = std::nullopt) {
    return answer(text, &rates, localCode);
}
inline std::optional<Answer> answer(std::string_view text, const std::optional<ExchangeRates>& rates,
                                    const std::optional<std::string>& localCode = std::nullopt) {
    return answer(text, rates ? &*rates : nullptr, localCode);
}

}  // namespace Calculator
}  // namespace OrvoCore

ORVO_EXPORT_END
