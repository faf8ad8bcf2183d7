#include "OrvoCore/Currency.hpp"

#include "Platform/Json.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

// The exchange-rate service is chosen by the deployment: build with
// -DORVO_EXCHANGE_RATES_ENDPOINT="https://..." (an https origin, no path or query).
// The default is a reserved name that never resolves, so an unconfigured build asks
// no third party for anything.
#ifndef ORVO_EXCHANGE_RATES_ENDPOINT
#define ORVO_EXCHANGE_RATES_ENDPOINT "https://exchange-rates.invalid"
#endif

namespace OrvoCore {
namespace {

namespace Text = Platform::Text;
namespace Numbers = Platform::Numbers;
namespace Json = Platform::Json;

// Work limit for the money phrase, in ICU time-limit units (each roughly ten thousand
// matcher steps). A typed phrase needs a small fraction of one unit; a long pasted run
// of digits that fails late would otherwise backtrack for seconds.
constexpr int phraseTimeLimit = 20;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string keyForm(std::string_view text) { return isAscii(text) ? std::string(text) : Text::nfc(text); }

std::string trimZeros(std::string text) {
    if (text.find('.') == std::string::npos || text.find('e') != std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

struct CurrencyRow {
    const char* code;
    std::initializer_list<const char*> names;
};

// Each name escaped for a pattern: ASCII punctuation gets a backslash ("$" gives "\$").
std::string escapedForPattern(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// One capturing group: a currency name (longest first, so "us$" wins over "$"), the
// yen sign, or any three lower-case ASCII letters.
const std::string& currencyPattern() {
    static const std::string pattern = [] {
        std::vector<std::pair<std::size_t, std::string>> names;
        for (const auto& [name, code] : Calculator::currencyNames()) names.emplace_back(Text::characterCount(name), name);
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::string out = "(";
        for (const auto& [length, name] : names) out += escapedForPattern(name) + "|";
        out += "¥|[a-z]{3})";
        return out;
    }();
    return pattern;
}

// The currency group behind a look-ahead for the characters a currency can begin with.
// The look-ahead changes no match (every alternative begins with one of them); it spares
// the matcher trying all 85 alternatives at each digit, space or sign while it
// backtracks through the amount, which is most of its work on every keystroke.
std::string guardedCurrencyPattern() {
    std::set<std::string> firsts;
    for (const auto& [name, code] : Calculator::currencyNames()) {
        std::u32string scalars = Text::scalars(name);
        char32_t first = scalars.empty() ? 0 : scalars[0];
        if (first >= 'a' && first <= 'z') continue;  // covered by a-z below
        firsts.insert(escapedForPattern(Text::fromScalars(std::u32string(1, first))));
    }
    std::string set = "[a-z¥";
    for (const std::string& first : firsts) set += first;
    set += "]";
    return "(?=" + set + ")" + currencyPattern();
}

// Groups: 1 a currency before the amount, 2 the amount (arithmetic with at least one
// digit), 3 a currency after it, 4 the target after a connecting word or sign.
const Platform::Regex& phrasePattern() {
    static const Platform::Regex phrase = [] {
        const std::string currency = guardedCurrencyPattern();
        const std::string optionalCurrency = "(?:" + currency + ")?";
        std::string pattern = "^" + optionalCurrency + R"(\s*)" + R"(([0-9.()+\-*/×÷^ ]*?[0-9][0-9.()+\-*/×÷^%]*))" +
                              R"(\s*)" + optionalCurrency +
                              R"((?:\s*(?:\s(?:in|to|into|as)\s|->|→|=|兑|换成|换)\s*)" + currency + ")?$";
        return Platform::Regex(pattern, {.timeLimit = phraseTimeLimit});
    }();
    return phrase;
}

}  // namespace

// --- Exchange rates ----------------------------------------------------------------------

std::optional<ExchangeRates> ExchangeRates::parse(std::string_view reply, Platform::Date fetched) {
    auto json = Json::tryParse(reply);
    if (!json || !json->is_object()) return std::nullopt;
    if (Json::stringMember(*json, "result") != std::optional<std::string>("success")) return std::nullopt;
    const Json::Value* rates = Json::member(*json, "rates");
    if (rates == nullptr || !rates->is_object()) return std::nullopt;
    ExchangeRates result;
    result.fetched = fetched;
    for (auto it = rates->begin(); it != rates->end(); ++it) {
        if (Text::characterCount(it.key()) != 3) continue;
        auto value = Json::number(it.value());  // a boolean is not a rate
        if (!value || !(*value > 0) || !std::isfinite(*value)) continue;
        result.rates[keyForm(Text::uppercased(it.key()))] = *value;
    }
    if (!result.rates.contains("USD") || result.rates.size() < 2) return std::nullopt;
    return result;
}

std::optional<double> ExchangeRates::rate(std::string_view from, std::string_view to) const {
    auto source = rates.find(keyForm(from));
    auto target = rates.find(keyForm(to));
    if (source == rates.end() || target == rates.end() || !(source->second > 0)) return std::nullopt;
    return target->second / source->second;
}

std::string_view ExchangeRates::endpoint() { return ORVO_EXCHANGE_RATES_ENDPOINT; }

std::string ExchangeRates::toJson() const {
    Json::Value table = Json::Value::object();
    for (const auto& [code, value] : rates) table[code] = value;
    Json::Value stored = Json::Value::object();
    stored["rates"] = std::move(table);
    stored["fetched"] = Platform::Iso8601::formatRoundTrip(fetched);
    return Json::writeCompact(stored);
}

ExchangeRates ExchangeRates::fromJson(std::string_view text) {
    Json::Value stored = Json::parseObject(text);
    const Json::Value* table = Json::member(stored, "rates");
    if (table == nullptr || !table->is_object()) throw Json::DecodeError("\"rates\" is missing or not an object");
    auto fetchedText = Json::stringMember(stored, "fetched");
    if (!fetchedText) throw Json::DecodeError("\"fetched\" is missing or not a text");
    auto fetched = Platform::Iso8601::parse(*fetchedText);
    if (!fetched) throw Json::DecodeError("\"fetched\" is not an ISO 8601 date");
    ExchangeRates result;
    result.fetched = *fetched;
    for (auto it = table->begin(); it != table->end(); ++it) {
        auto value = Json::number(it.value());
        if (!value) throw Json::DecodeError("the rate of \"" + it.key() + "\" is not a number");
        result.rates[it.key()] = *value;
    }
    return result;
}

// --- Currency names and money phrases --------------------------------------------------------

namespace Calculator {

const std::map<std::string, std::string, std::less<>>& currencyNames() {
    static const std::map<std::string, std::string, std::less<>> table = [] {
        const CurrencyRow rows[] = {
            {"USD", {"$", "us$", "usd", "dollar", "dollars", "buck", "bucks", "美元", "美金"}},
            {"EUR", {"€", "eur", "euro", "euros", "欧元"}},
            {"GBP", {"£", "gbp", "pound", "pounds", "quid", "英镑"}},
            {"JPY", {"jpy", "yen", "円", "日元"}},
            {"CNY", {"cny", "rmb", "yuan", "元", "块", "人民币"}},
            {"HKD", {"hk$", "hkd", "港币", "港元"}},
            {"TWD", {"nt$", "twd", "台币"}},
            {"THB", {"฿", "thb", "baht", "泰铢"}},
            {"KRW", {"₩", "krw", "won", "韩元"}},
            {"INR", {"₹", "inr", "rupee", "rupees"}},
            {"VND", {"₫", "vnd", "dong"}},
            {"SGD", {"s$", "sgd"}},
            {"AUD", {"a$", "aud"}},
            {"CAD", {"c$", "cad"}},
            {"NZD", {"nzd"}},
            {"CHF", {"chf", "franc", "francs"}},
            {"IDR", {"idr", "rupiah"}},
            {"MYR", {"myr", "ringgit"}},
            {"PHP", {"php", "₱"}},
            {"BRL", {"brl"}},
            {"MXN", {"mxn"}},
            {"SEK", {"sek"}},
            {"NOK", {"nok"}},
            {"DKK", {"dkk"}},
            {"PLN", {"pln"}},
            {"CZK", {"czk"}},
            {"ZAR", {"zar"}},
            {"AED", {"aed"}},
            {"SAR", {"sar"}},
            {"ILS", {"ils", "₪"}},
            {"RUB", {"rub", "₽"}},
            {"TRY", {"₺"}},
        };
        std::map<std::string, std::string, std::less<>> names;
        for (const CurrencyRow& row : rows) {
            for (const char* name : row.names) names[name] = row.code;
        }
        return names;
    }();
    return table;
}

std::optional<std::string> currencyCode(std::string_view word, const ExchangeRates& rates,
                                        const std::optional<std::string>& localCode, bool anyCode) {
    if (word == "¥" || word == "￥") return localCode == std::optional<std::string>("CNY") ? "CNY" : "JPY";
    const auto& names = currencyNames();
    if (auto found = names.find(keyForm(word)); found != names.end()) return found->second;
    if (anyCode && Text::characterCount(word) == 3) {
        std::string code = keyForm(Text::uppercased(word));
        if (rates.rates.contains(code)) return code;
    }
    return std::nullopt;
}

std::optional<Answer> exchange(std::string_view input, const ExchangeRates& rates, const std::optional<std::string>& localCode) {
    std::string text = Text::lowercased(input);  // also mends ill-formed UTF-8
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    for (std::size_t pos = text.find("￥"); pos != std::string::npos; pos = text.find("￥", pos)) text.replace(pos, 3, "¥");
    text = Text::trimmingWhitespace(text);

    auto match = phrasePattern().firstMatch(text);
    if (!match || match->groups.size() < 5) return std::nullopt;
    const auto& before = match->groups[1];
    const auto& amountText = match->groups[2];
    const auto& after = match->groups[3];
    const auto& targetWord = match->groups[4];
    if (before.has_value() == after.has_value() || !amountText) return std::nullopt;

    bool hasTarget = targetWord.has_value();
    auto source = currencyCode(before ? *before : *after, rates, localCode, hasTarget);
    if (!source) return std::nullopt;
    auto target = hasTarget ? currencyCode(*targetWord, rates, localCode, true) : localCode;
    if (!target || *source == *target) return std::nullopt;
    auto rate = rates.rate(*source, *target);
    if (!rate) return std::nullopt;

    std::string amountTrimmed = Text::trimmingWhitespace(*amountText);
    auto amount = Numbers::parseDouble(amountTrimmed);
    if (!amount) amount = evaluate(amountTrimmed);
    if (!amount || !std::isfinite(*amount)) return std::nullopt;

    double x = *amount * *rate;
    return Answer{money(x) + " " + *target, x, "1 " + *source + " = " + rateText(*rate) + " " + *target};
}

std::string money(double value) {
    if (std::fabs(value) >= 0.01 || value == 0) return Numbers::format("%.2f", value);
    return trimZeros(Numbers::format("%.4g", value));
}

std::string rateText(double rate) {
    return trimZeros(Numbers::format(rate >= 1 ? "%.4f" : "%.4g", rate));
}

}  // namespace Calculator
}  // namespace OrvoCore
