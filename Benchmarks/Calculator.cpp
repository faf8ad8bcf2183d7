// The launcher asks Calculator::answer for an inline answer on every keystroke. Each
// benchmark below is one keystroke: the text typed so far, answered with and without
// exchange rates. "Typing/..." types a whole phrase (all its prefixes) per iteration
// and reports the mean per keystroke; "Pasted/..." are hostile pastes, once each.
#include "OrvoCore/Calculator.hpp"
#include "OrvoCore/Currency.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using OrvoCore::ExchangeRates;
namespace Calculator = OrvoCore::Calculator;

const ExchangeRates& rates() {
    static const ExchangeRates table(
        {{"USD", 1}, {"THB", 35.2}, {"EUR", 0.92}, {"GBP", 0.79}, {"JPY", 151.3}, {"CNY", 7.24}, {"HKD", 7.82}, {"CHF", 0.9}},
        Platform::Date{1740821400});
    return table;
}

const std::vector<std::string>& phrases() {
    static const std::vector<std::string> list = {
        "12.5% of 80", "5 km to mi", "$20 in thb", "sqrt(2)^2", "weather tomorrow", "open terminal",
        "1,000 usd in eur", "100 f to c", "(3+4)*2^3", "5000 日元 换成 人民币",
    };
    return list;
}

std::vector<std::string> prefixes(const std::string& phrase) {
    // Byte prefixes that end on a character boundary, as the field grows key by key.
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= phrase.size(); ++i) {
        if (i < phrase.size() && (static_cast<unsigned char>(phrase[i]) & 0xC0) == 0x80) continue;
        out.push_back(phrase.substr(0, i));
    }
    return out;
}

void keystroke(benchmark::State& state, std::string text, bool withRates) {
    const ExchangeRates* table = withRates ? &rates() : nullptr;
    std::optional<std::string> local = std::string("THB");
    for (auto _ : state) benchmark::DoNotOptimize(Calculator::answer(text, table, local));
}

void typing(benchmark::State& state, std::string phrase, bool withRates) {
    const ExchangeRates* table = withRates ? &rates() : nullptr;
    std::optional<std::string> local = std::string("THB");
    auto keys = prefixes(phrase);
    for (auto _ : state) {
        for (const auto& text : keys) benchmark::DoNotOptimize(Calculator::answer(text, table, local));
    }
    state.counters["per_keystroke"] = benchmark::Counter(static_cast<double>(keys.size()),
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void pasted(benchmark::State& state, std::string text) {
    std::optional<std::string> local = std::string("THB");
    for (auto _ : state) benchmark::DoNotOptimize(Calculator::answer(text, &rates(), local));
}

const bool registered = [] {
    // Warm the tables and patterns so the first keystroke is not measured as a build.
    (void)Calculator::answer("1 usd", &rates(), std::string("THB"));
    for (bool withRates : {false, true}) {
        const char* suffix = withRates ? "/rates" : "/no-rates";
        for (const auto& phrase : phrases()) {
            benchmark::RegisterBenchmark(("Typing/" + phrase + suffix).c_str(), typing, phrase, withRates);
        }
        for (const auto& phrase : phrases()) {
            for (const auto& text : prefixes(phrase)) {
                benchmark::RegisterBenchmark(("Keystroke/" + text + suffix).c_str(), keystroke, text, withRates)->MinTime(0.02);
            }
        }
    }
    benchmark::RegisterBenchmark("Pasted/10k digits then x", pasted, std::string(10000, '1') + "x")->Iterations(20);
    benchmark::RegisterBenchmark("Pasted/10k digits usd to thb x", pasted, std::string(10000, '1') + " usd to thb x")->Iterations(20);
    benchmark::RegisterBenchmark("Pasted/1 then 10k spaces then x", pasted, "1" + std::string(10000, ' ') + "x")->Iterations(20);
    benchmark::RegisterBenchmark("Pasted/100k open brackets", pasted, std::string(100000, '(') + "1")->Iterations(20);
    benchmark::RegisterBenchmark("Pasted/100k minus signs", pasted, std::string(100000, '-') + "1")->Iterations(20);
    return true;
}();

}  // namespace
