#include "OrvoCore/CalendarRequest.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "Platform/Text.hpp"

namespace OrvoCore::CalendarRequest {

namespace {

constexpr double maxRangeSeconds = 400.0 * 86400.0;
constexpr double maxEventSeconds = 14.0 * 86400.0;
// The instants the calendar can place (about 5.8 million years either way), in seconds.
constexpr double calendarLimit = 1.8e14;

const Platform::Json::Value* member(const Platform::Json::Value& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Platform::Json::Value& args, const char* key) {
    const Platform::Json::Value* value = member(args, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return Platform::Text::decodeUtf8(value->get_ref<const std::string&>());
}

class DayCalendar {
public:
    explicit DayCalendar(const Calendar& calendar) {
        const std::string& id = calendar.timeZone;
        std::unique_ptr<icu::TimeZone> zone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
        if (!zone || *zone == icu::TimeZone::getUnknown()) zone.reset(icu::TimeZone::getGMT()->clone());
        UErrorCode status = U_ZERO_ERROR;
        calendar_ = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
        if (U_FAILURE(status)) calendar_.reset();
        // A wall time that happens twice (clocks going back over midnight) is its first.
        else calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }

    // The first moment (where midnight is skipped, the first moment that exists; where it
    // happens twice, the first midnight) of the
    // day that holds `date`, or of the day `days` calendar days after it. Taking the start
    // of the later day itself, rather than adding a day to the start of the first, keeps a
    // day whose midnight was skipped (it starts at 01:00) from reaching an hour into the next.
    // Instants beyond the calendar's range (about 5.8 million years) are taken at its ends.
    Platform::Date startOfDay(Platform::Date date, int days) {
        if (!calendar_) return date;
        UErrorCode status = U_ZERO_ERROR;
        const double seconds = std::clamp(date.secondsSince1970, -calendarLimit, calendarLimit);
        calendar_->setTime(seconds * 1000.0, status);
        if (days != 0) calendar_->add(UCAL_DATE, days, status);
        calendar_->set(UCAL_HOUR_OF_DAY, 0);
        calendar_->set(UCAL_MINUTE, 0);
        calendar_->set(UCAL_SECOND, 0);
        calendar_->set(UCAL_MILLISECOND, 0);
        const UDate result = calendar_->getTime(status);
        if (U_FAILURE(status)) return Platform::Date{seconds};
        return Platform::Date{result / 1000.0};
    }

private:
    std::unique_ptr<icu::GregorianCalendar> calendar_;
};

}  // namespace

std::optional<Platform::Date> date(const Platform::Json::Value* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) {
        const double milliseconds = value->get<double>();
        if (!std::isfinite(milliseconds)) return std::nullopt;
        return Platform::Date{milliseconds / 1000.0};
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        // Date and time with a fraction, then without, then a full date.
        if (auto parsed = Platform::Iso8601::parse(text)) return parsed;
        return Platform::Iso8601::parseFullDate(text);
    }
    return std::nullopt;
}

std::pair<Platform::Date, Platform::Date> range(const Platform::Json::Value& args) {
    const std::optional<Platform::Date> from = date(member(args, "from"));
    const std::optional<Platform::Date> to = date(member(args, "to"));
    if (!from || !to) throw Failure("calendar.events needs from and to dates");
    if (!(to->secondsSince1970 > from->secondsSince1970)) throw Failure("calendar.events needs to after from");
    if (to->secondsSince1970 - from->secondsSince1970 > maxRangeSeconds)
        throw Failure("calendar.events covers at most 400 days at a time");
    return {*from, *to};
}

Draft draft(const Platform::Json::Value& args, const Calendar& calendar) {
    Draft result;
    result.title = Platform::Text::trimmingWhitespaceAndNewlines(stringMember(args, "title").value_or(""));
    if (result.title.empty()) throw Failure("A new event needs a title");

    const std::optional<Platform::Date> start = date(member(args, "start"));
    if (!start) throw Failure("A new event needs a start date");
    const Platform::Json::Value* allDay = member(args, "allDay");
    result.allDay = allDay != nullptr && allDay->is_boolean() && allDay->get<bool>();
    const std::optional<Platform::Date> givenEnd = date(member(args, "end"));
    const Platform::Date end =
        givenEnd ? *givenEnd : (result.allDay ? *start : Platform::Date{start->secondsSince1970 + 3600.0});

    if (result.allDay) {
        DayCalendar days(calendar);
        result.start = days.startOfDay(*start, 0);
        const Platform::Date nextDay = days.startOfDay(std::max(*start, end), 1);
        result.end = Platform::Date{nextDay.secondsSince1970 - 1.0};
    } else {
        if (!(end.secondsSince1970 > start->secondsSince1970)) throw Failure("A new event must end after it starts");
        result.start = *start;
        result.end = std::min(end, Platform::Date{start->secondsSince1970 + maxEventSeconds});
    }

    result.calendar = stringMember(args, "calendar");
    result.location = stringMember(args, "location");
    result.notes = stringMember(args, "notes");
    if (std::optional<std::string> url = stringMember(args, "url")) result.url = Platform::Url::parse(*url);
    return result;
}

}  // namespace OrvoCore::CalendarRequest
