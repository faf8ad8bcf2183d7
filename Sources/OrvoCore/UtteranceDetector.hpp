#pragma once
// Cuts one audio stream (16000 samples a second) into utterances: an energy detector on
// frames of 320 samples (20 ms) with an adaptive noise floor, a start confirmed over a few
// loud frames and reaching back by a pre-roll, a hang-over of quiet frames before the end,
// and a forced split of overlong utterances. Positions count samples from the start of
// the stream.
#include "OrvoCore/Export.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

class UtteranceDetector {
public:
    static constexpr std::int64_t frame = 320;

    struct Event {
        enum class Kind : std::uint8_t { started, stopped };
        Kind kind;
        std::int64_t from;  // the start: `at` of a start, `from` of a stop
        std::int64_t to;    // a stop's end (exclusive); equal to `from` for a start

        static Event started(std::int64_t at) { return Event{Kind::started, at, at}; }
        static Event stopped(std::int64_t from, std::int64_t to) { return Event{Kind::stopped, from, to}; }
        std::int64_t at() const { return from; }
        friend bool operator==(const Event&, const Event&) = default;
    };

    std::int64_t startFrames = 3;  // consecutive loud frames that start an utterance (60 ms)
    std::int64_t stopFrames = 35;  // consecutive quiet frames that end one (700 ms)
    std::int64_t preRoll = 10;     // frames before the first loud one that belong to it (200 ms)
    std::int64_t maxFrames = 1250; // longest utterance (25 s)
    float minLevel = 0.006f;       // lowest loudness threshold
    float overFloor = 3.0f;        // threshold as a multiple of the noise floor

    UtteranceDetector() = default;

    // Analyses every whole frame the samples complete and returns what happened, in order.
    // Fewer than a frame's worth are kept for the next call.
    std::vector<Event> feed(std::span<const float> samples);
    // Closes an open utterance, ending it at its last loud frame. Nothing else changes, so a
    // loud frame right after it reopens at once.
    std::optional<Event> flush();

    // Samples consumed in whole frames: the end of the last analysed frame.
    std::int64_t position() const { return position_; }
    bool speaking() const { return speaking_; }

    // A number of samples as milliseconds, truncated toward zero.
    static std::int64_t ms(std::int64_t samples) { return samples / 16; }  // × 1000 / 16000, without overflow

private:
    void analyse(const float* samples, std::vector<Event>& events);
    void checkLength(std::int64_t end, std::vector<Event>& events);

    std::int64_t position_ = 0;
    bool speaking_ = false;
    float floor_ = 0.002f;
    std::vector<float> pending_;
    std::int64_t loudRun_ = 0;
    std::int64_t quietRun_ = 0;
    std::int64_t start_ = 0;
    std::int64_t lastLoudEnd_ = 0;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
