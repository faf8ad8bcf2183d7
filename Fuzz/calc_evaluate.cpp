// Arithmetic from the launcher's search field: any text must give a value or none,
// never a crash, however deeply it nests.
#include "OrvoCore/Calculator.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = OrvoCore::Calculator::evaluate(text);
    if (value) (void)OrvoCore::Calculator::format(*value);
    (void)OrvoCore::Calculator::looksLikeMath(text);
    (void)OrvoCore::Calculator::convert(text);
    return 0;
}
