#pragma once
// Checks on the arguments of the host's calendar requests (a JSON object as decoded from a
// message) before it lists or creates events: reading dates, the range of an event listing,
// and a new event normalised into a draft.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/Date.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore::CalendarRequest {

// A failed check; what() is the sentence to show.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    friend bool operator==(const Failure& a, const Failure& b) { return a.message() == b.message(); }
};

// The calendar that fixes the day boundaries: Gregorian, in the time zone with this
// identifier ("Europe/Berlin", "UTC"); an unknown identifier reads as UTC.
struct Calendar {
    std::string timeZone = "UTC";
};

struct Draft {
    std::string title;
    Platform::Date start;
    Platform::Date end;
    bool allDay = false;
    std::optional<std::string> calendar;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<Platform::Url> url;
    friend bool operator==(const Draft&, const Draft&) = default;
};

// A number counts milliseconds since 1970 (fractions kept); a string is read as ISO 8601
// date and time (with or without a fraction) or as a full date (midnight UTC). Anything
// else, a number that is not finite, and nullptr give an absent date.
std::optional<Platform::Date> date(const Platform::Json::Value* value);

// "from" and "to" of an event listing. Throws Failure.
std::pair<Platform::Date, Platform::Date> range(const Platform::Json::Value& args);

// A new event: title, start, end (checked in that order), all-day days fixed by the
// calendar, and the optional texts and address. Throws Failure.
Draft draft(const Platform::Json::Value& args, const Calendar& calendar);

}  // namespace OrvoCore::CalendarRequest

ORVO_EXPORT_END
