#pragma once
// Numbers read and written the same way whatever the process locale ("." always).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Numbers {

// Like the platform's Double(text): the whole text, optional sign, decimal or
// hexadecimal ("0x1p3", "0x10") with optional exponent, "inf", "infinity", "nan"
// (any case); no surrounding spaces. Absent otherwise.
std::optional<double> parseDouble(std::string_view text);
// Like the platform's Int(text): optional sign, decimal digits only, in range.
std::optional<std::int64_t> parseInt(std::string_view text);

// printf-style formatting of one double in the POSIX locale ("%.2f", "%.10g", ...).
// NaN prints as "nan" (never "-nan").
std::string format(const char* printfFormat, double value);

// The shortest text that reads back as the same double ("0.1", "1e+300", "12").
std::string shortest(double value);

// Guarded conversions: absent for NaN, infinity or values out of range.
std::optional<std::int64_t> toInt64(double value);
// Truncates toward zero and clamps to the int64 range; NaN gives 0.
std::int64_t clampToInt64(double value);

}  // namespace Platform::Numbers
