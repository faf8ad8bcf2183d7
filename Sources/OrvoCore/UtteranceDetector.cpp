#include "OrvoCore/UtteranceDetector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OrvoCore {

// The settings are the caller's to change: products of them are taken in 128 bits so no
// setting can overflow them.
using Wide = __int128;

std::vector<UtteranceDetector::Event> UtteranceDetector::feed(std::span<const float> samples) {
    std::vector<Event> events;
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    while (pending_.size() - used >= static_cast<std::size_t>(frame)) {
        analyse(pending_.data() + used, events);
        used += frame;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return events;
}

void UtteranceDetector::analyse(const float* samples, std::vector<Event>& events) {
    const std::int64_t begin = position_;
    const std::int64_t end = begin + frame;
    position_ = end;

    float sum = 0.0f;
    for (std::int64_t i = 0; i < frame; ++i) sum += samples[i] * samples[i];
    const float loudness = std::sqrt(sum / static_cast<float>(frame));
    // std::max keeps minLevel when the product is not a number.
    const float threshold = std::max(minLevel, overFloor * floor_);
    const bool loud = loudness > threshold;  // a loudness that is not a number is quiet

    if (!loud) {
        // A frame that is not a number (a bad sample) would leave the floor, and so the
        // threshold, stuck for the rest of the stream: the floor follows only real frames.
        if (!std::isnan(loudness)) floor_ = loudness * 0.05f + floor_ * 0.95f;
        if (speaking_) {
            ++quietRun_;
            if (quietRun_ >= stopFrames) {
                events.push_back(Event::stopped(start_, lastLoudEnd_));
                speaking_ = false;
                loudRun_ = 0;
            } else {
                checkLength(end, events);
            }
        } else {
            loudRun_ = 0;
        }
        return;
    }

    if (speaking_) {
        quietRun_ = 0;
        lastLoudEnd_ = end;
        if (stopFrames > 0) {
            checkLength(end, events);
        } else {
            events.push_back(Event::stopped(start_, end));
            speaking_ = false;
            loudRun_ = 0;
        }
        return;
    }

    ++loudRun_;
    if (loudRun_ >= startFrames) {
        speaking_ = true;
        quietRun_ = 0;
        lastLoudEnd_ = end;
        const Wide reach = (Wide(startFrames) + Wide(preRoll) - 1) * frame;
        const Wide first = Wide(begin) - reach;
        constexpr Wide last = std::numeric_limits<std::int64_t>::max();
        start_ = first <= 0 ? 0 : static_cast<std::int64_t>(std::min(first, last));
        events.push_back(Event::started(start_));
    }
}

void UtteranceDetector::checkLength(std::int64_t end, std::vector<Event>& events) {
    if (Wide(end) - Wide(start_) < Wide(maxFrames) * frame) return;
    events.push_back(Event::stopped(start_, end));
    events.push_back(Event::started(end));
    start_ = end;
    lastLoudEnd_ = end;
    quietRun_ = 0;
}

std::optional<UtteranceDetector::Event> UtteranceDetector::flush() {
    if (!speaking_) return std::nullopt;
    speaking_ = false;
    return Event::stopped(start_, std::max(start_, lastLoudEnd_));
}

}  // namespace OrvoCore
