#include "Platform/Date.hpp"

#include "Platform/Numbers.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Platform {

Date Date::now() {
    auto t = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(t).count()};
}

// Howard Hinnant's days-from-civil algorithm.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& year, unsigned& month, unsigned& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
}

namespace Iso8601 {
namespace {

// Years 0000 through 9999 (every year the readers accept) are written with four digits;
// beyond that the form has no spelling, so such instants are clamped (no real record
// holds one).
constexpr double minSeconds = -62167219200.0;   // 0000-01-01T00:00:00Z
constexpr double maxSeconds = 253402300799.0;   // 9999-12-31T23:59:59Z

std::string formatParts(long long secs) {
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - days * 86400;
    long long y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, mo, d, rem / 3600, (rem / 60) % 60, rem % 60);
    return buf;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

unsigned daysInMonth(long long y, unsigned m) {
    static constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : table[m - 1];
}

// Reads "YYYY-MM-DD" at the start of s; returns the days since 1970 or nothing.
std::optional<long long> readDay(std::string_view s) {
    int y, mo, d;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo)))
        return std::nullopt;
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
}

// Reads "YYYY-MM-DDTHH:MM:SS" at the start of s; returns the seconds or nothing.
std::optional<long long> readBase(std::string_view s) {
    int h, mi, se;
    const auto day = readDay(s);
    if (!day || s.size() < 19 || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
        s[16] != ':' || !digits(s, 17, 2, se)) {
        return std::nullopt;
    }
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    return *day * 86400 + h * 3600 + mi * 60 + se;
}

// The digits of 1 - 0.d for the fraction digits d (which do not end in 0): 10^n - d.
std::string complement(std::string digits) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        digits[i] = static_cast<char>('0' + (i + 1 == digits.size() ? 10 - d : 9 - d));
    }
    return digits;
}

}  // namespace

std::string formatWholeSeconds(Date date) {
    double s = date.secondsSince1970;
    if (std::isnan(s)) s = 0;
    s = std::floor(std::fmin(std::fmax(s, minSeconds), maxSeconds));
    return formatParts(static_cast<long long>(s)) + "Z";
}

std::optional<Date> parseFullDate(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    const auto day = readDay(text);
    if (!day) return std::nullopt;
    return Date{static_cast<double>(*day) * 86400.0};
}

std::optional<Date> parseWholeSeconds(std::string_view text) {
    if (text.size() != 20 || text[19] != 'Z') return std::nullopt;
    auto base = readBase(text);
    if (!base) return std::nullopt;
    return Date{static_cast<double>(*base)};
}

std::string formatRoundTrip(Date date) {
    double s = date.secondsSince1970;
    if (!std::isfinite(s)) s = 0;
    s = std::fmin(std::fmax(s, minSeconds), std::nextafter(maxSeconds + 1, 0.0));
    // The shortest decimal that reads back as s, as whole seconds and the digits of the
    // fraction after them; before 1970 the whole seconds lie below the instant and the
    // fraction is what is left up to it (-0.3 is 23:59:59.7 of the day before).
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, s, std::chars_format::fixed);
    const std::string_view decimal(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = decimal.front() == '-';
    const std::size_t point = decimal.find('.');
    const std::string_view wholeDigits = decimal.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
    std::string fraction(point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1));
    long long whole = 0;
    for (char c : wholeDigits) whole = whole * 10 + (c - '0');
    if (negative) {
        whole = -whole;
        if (!fraction.empty()) {
            whole -= 1;
            fraction = complement(fraction);
        }
    }
    return formatParts(whole) + (fraction.empty() ? "" : "." + fraction) + "Z";
}

std::optional<Date> parse(std::string_view text) {
    auto base = readBase(text);
    if (!base) return std::nullopt;
    std::size_t pos = 19;
    std::string_view fraction;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t start = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
        fraction = text.substr(start, pos - start);
    }
    long long offset = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int oh, om;
        int sign = text[pos] == '-' ? -1 : 1;
        if (!digits(text, pos + 1, 2, oh)) return std::nullopt;
        std::size_t next = pos + 3;
        if (next < text.size() && text[next] == ':') ++next;
        if (!digits(text, next, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
        pos = next + 2;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    // The whole seconds and the fraction as one decimal, rounded once to the nearest double.
    const long long whole = *base - offset;
    const std::string digits(fraction.substr(0, fraction.find_last_not_of('0') + 1));
    if (digits.empty()) return Date{static_cast<double>(whole)};
    const std::string decimal = whole >= 0 ? std::to_string(whole) + "." + digits
                                           : "-" + std::to_string(-whole - 1) + "." + complement(digits);
    const auto seconds = Numbers::parseDouble(decimal);
    if (!seconds) return std::nullopt;
    return Date{*seconds};
}

}  // namespace Iso8601
}  // namespace Platform
