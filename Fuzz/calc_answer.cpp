// The per-keystroke entry point with rates and a local currency: conversions, money
// phrases (one large regular expression) and arithmetic over any typed text.
#include "OrvoCore/Currency.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OrvoCore::ExchangeRates rates(
        {{"USD", 1}, {"THB", 35}, {"EUR", 0.5}, {"JPY", 150}, {"CNY", 7}, {"GBP", 0.8}, {"ABC", 2}}, Platform::Date{1740821400});
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the local currency, so phrases without a target convert too.
    static const char* locals[] = {"THB", "CNY", "USD", "xyz"};
    std::optional<std::string> local;
    if (size > 0 && data[0] % 5 < 4) local = locals[data[0] % 5];
    auto answer = OrvoCore::Calculator::answer(text, rates, local);
    if (answer && answer->text.empty()) std::abort();
    (void)OrvoCore::Calculator::answer(text);
    return 0;
}
