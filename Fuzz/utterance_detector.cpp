// Any bytes as audio (16-bit samples, fed in pieces of varying size) with settings taken from
// the first bytes: positions only move forward and every utterance ends after it starts.
#include "OrvoCore/LiveServer.hpp"
#include "OrvoCore/UtteranceDetector.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    OrvoCore::UtteranceDetector detector;
    detector.startFrames = 1 + data[0] % 8;
    detector.stopFrames = data[1] % 40;
    detector.preRoll = data[2] % 16;
    detector.maxFrames = 1 + data[3] % 64;
    const std::size_t piece = 1 + data[4] * 7;
    auto samples = OrvoCore::Scribe::samples(std::string_view(reinterpret_cast<const char*>(data + 5), size - 5));

    std::int64_t lastPosition = 0;
    std::int64_t lastStart = -1;
    auto check = [&](const OrvoCore::UtteranceDetector::Event& event) {
        using Kind = OrvoCore::UtteranceDetector::Event::Kind;
        if (event.kind == Kind::started) {
            if (event.at() < 0 || event.at() > detector.position()) std::abort();
            lastStart = event.at();
        } else {
            if (event.from != lastStart || event.to < event.from || event.to > detector.position()) std::abort();
            // Split at maxFrames, checked from the frame after the opening one (whose pre-roll
            // may already reach further back).
            const std::int64_t longest = std::max(detector.maxFrames, detector.startFrames + detector.preRoll) + 1;
            if (event.to - event.from > longest * OrvoCore::UtteranceDetector::frame) std::abort();
        }
    };
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        std::size_t n = std::min(piece, samples.size() - at);
        for (const auto& event : detector.feed(std::span<const float>(samples.data() + at, n))) check(event);
        if (detector.position() < lastPosition || detector.position() > static_cast<std::int64_t>(at + n)) std::abort();
        lastPosition = detector.position();
    }
    if (auto event = detector.flush()) check(event.value());
    if (detector.speaking() || detector.flush()) std::abort();
    return 0;
}
