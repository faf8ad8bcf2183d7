// The arguments of a calendar request as they arrive in a message: any JSON either gives
// a range and a draft or fails with one of the fixed sentences; what passes holds the
// promised order and bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "OrvoCore/CalendarRequest.hpp"
#include "Platform/Json.hpp"

namespace CalendarRequest = OrvoCore::CalendarRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Platform::Json::Value> args = Platform::Json::tryParse(text);
    if (!args) return 0;

    if (args->is_object())
        for (const auto& [key, value] : args->items()) {
            if (auto date = CalendarRequest::date(&value); date && !std::isfinite(date->secondsSince1970)) std::abort();
        }

    try {
        const auto [from, to] = CalendarRequest::range(*args);
        if (!(to.secondsSince1970 > from.secondsSince1970) ||
            to.secondsSince1970 - from.secondsSince1970 > 400.0 * 86400.0)
            std::abort();
    } catch (const CalendarRequest::Failure& failure) {
        if (failure.message().rfind("calendar.events ", 0) != 0) std::abort();
    }

    for (const char* zone : {"UTC", "Europe/Berlin", "America/Santiago"}) {
        try {
            const CalendarRequest::Draft draft = CalendarRequest::draft(*args, CalendarRequest::Calendar{zone});
            if (draft.title.empty() || !std::isfinite(draft.start.secondsSince1970) ||
                !std::isfinite(draft.end.secondsSince1970))
                std::abort();
            // Far beyond any real date the 14-day cap can round onto the start itself.
            if (!draft.allDay && !(draft.end >= draft.start &&
                                   draft.end.secondsSince1970 - draft.start.secondsSince1970 <= 14.0 * 86400.0))
                std::abort();
        } catch (const CalendarRequest::Failure& failure) {
            if (failure.message().rfind("A new event ", 0) != 0) std::abort();
        }
    }
    return 0;
}
