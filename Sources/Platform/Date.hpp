#pragma once
// Instants as double seconds since 1970-01-01T00:00:00Z, and their ISO 8601 forms.
#include "Platform/Export.hpp"
#include <compare>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace Platform {

struct Date {
    double secondsSince1970 = 0;
    static Date now();
    friend auto operator<=>(const Date&, const Date&) = default;
    friend bool operator==(const Date&, const Date&) = default;
};

namespace Iso8601 {
// "2025-03-01T09:30:00Z": UTC, whole seconds (the fraction is dropped, rounding down).
std::string formatWholeSeconds(Date date);
// Reads exactly the whole-seconds form above ("Z" only, no fraction, valid date).
std::optional<Date> parseWholeSeconds(std::string_view text);
// UTC with as many fraction digits as the instant needs to read back unchanged.
std::string formatRoundTrip(Date date);
// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)".
std::optional<Date> parse(std::string_view text);
// Reads exactly "YYYY-MM-DD" (a valid calendar date): midnight UTC of that day.
std::optional<Date> parseFullDate(std::string_view text);
}  // namespace Iso8601

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long daysFromCivil(long long year, unsigned month, unsigned day);
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day);

}  // namespace Platform

ORVO_EXPORT_END
