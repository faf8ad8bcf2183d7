// Replies of the exchange-rate service and the stored form the host keeps.
#include "OrvoCore/Currency.hpp"
#include "Platform/Json.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto rates = OrvoCore::ExchangeRates::parse(text, Platform::Date{1740821400})) {
        // What the reader keeps is usable: USD present, every rate finite and positive,
        // and it survives its stored form unchanged.
        if (!rates->rates.contains("USD") || rates->rates.size() < 2) std::abort();
        for (const auto& [code, value] : rates->rates) {
            if (!(value > 0) || !std::isfinite(value)) std::abort();
        }
        if (!(OrvoCore::ExchangeRates::fromJson(rates->toJson()) == *rates)) std::abort();
    }
    try {
        (void)OrvoCore::ExchangeRates::fromJson(text);
    } catch (const Platform::Json::DecodeError&) {
    }
    return 0;
}
