/*
 * Converts between numbers and text through the C library's or charconv's routines, and doubles to
 * 64-bit integers with range checks. Reading and printf-style formatting of doubles share one "C"
 * locale object, while the integer parser and the shortest form use charconv, which ignores
 * locales.
 */
#include "Platform/Numbers.hpp"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Platform::Numbers {
namespace {

// Created on first use and kept for the life of the process.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    // strtod_l skips leading white space, so the end check below would let " 1" through.
    if (text.empty() || isSpace(text.front()) || isSpace(text.back())) return std::nullopt;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string copy(text);
    // strtod also reads "nan(chars)"; the platform does not.
    if (copy.find('(') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    // Requires the whole text to be consumed: "1.5x" stops at the x. Overflow is not refused, so
    // "1e999" gives infinity.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes a leading '-' but not '+': parse the digits and apply the sign.
    std::uint64_t magnitude = 0;
    auto digits = text.substr(start);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // An unsigned target takes no sign, so a second one, as in "+-5", fails here.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        // The magnitude 9223372036854775808 has no positive int64 to negate, so it maps straight
        // to INT64_MIN.
        value = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    return value;
}

std::string format(const char* printfFormat, double value) {
    // snprintf takes no locale argument, so the calling thread's locale is switched and must be
    // put back before returning.
    locale_t previous = uselocale(cLocale());
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, printfFormat, value);
    std::string out;
    if (n >= static_cast<int>(sizeof buffer)) {
        // One extra byte holds the terminating NUL, which the second resize drops.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(out.data(), out.size(), printfFormat, value);
        out.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.assign(buffer, static_cast<std::size_t>(n));
    }
    uselocale(previous);
    if (std::isnan(value)) {
        for (const char* bad : {"-nan", "-NAN"}) {
            if (auto pos = out.find(bad); pos != std::string::npos) out.erase(pos, 1);
        }
    }
    return out;
}

std::string shortest(double value) {
    if (std::isnan(value)) return "nan";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ptr);
}

std::optional<std::int64_t> toInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double t = std::trunc(value);
    // The upper bound is excluded because INT64_MAX has no exact double: it rounds to 2^63, one
    // too large. The lower bound, -2^63, is exact and fits.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    // Both ends are tested before the cast, which is undefined for values out of range.
    if (value <= -9223372036854775808.0) return INT64_MIN;
    if (value >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<std::int64_t>(value);
}

}  // namespace Platform::Numbers
