#include "OrvoCore/UtteranceDetector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using OrvoCore::UtteranceDetector;
using Event = UtteranceDetector::Event;
using Events = std::vector<Event>;

namespace {

constexpr std::int64_t F = UtteranceDetector::frame;

// `count` frames of a constant level (its loudness is the level).
std::vector<float> frames(std::int64_t count, float level) { return std::vector<float>(count * F, level); }

Events feed(UtteranceDetector& detector, std::int64_t count, float level) { return detector.feed(frames(count, level)); }

// A detector with an utterance opened by three loud frames at the very start.
UtteranceDetector speakingDetector() {
    UtteranceDetector detector;
    EXPECT_EQ(feed(detector, 3, 0.1f), Events{Event::started(0)});
    return detector;
}

}  // namespace

TEST(UtteranceDetector, KeepsPartialFramesForTheNextCall) {
    UtteranceDetector detector;
    EXPECT_TRUE(detector.feed(std::vector<float>(319, 0.5f)).empty());
    EXPECT_EQ(detector.position(), 0);
    EXPECT_TRUE(detector.feed(std::vector<float>(1, 0.5f)).empty());
    EXPECT_EQ(detector.position(), F);
    EXPECT_TRUE(detector.feed({}).empty());
    EXPECT_EQ(detector.position(), F);
    // Frames split across calls are the same frames.
    EXPECT_TRUE(detector.feed(std::vector<float>(F + 100, 0.5f)).empty());
    EXPECT_EQ(detector.position(), 2 * F);
    EXPECT_EQ(detector.feed(std::vector<float>(220, 0.5f)), Events{Event::started(0)});
    EXPECT_TRUE(detector.speaking());
}

TEST(UtteranceDetector, StartIsConfirmedAndReachesBackByThePreRoll) {
    UtteranceDetector fromStart;
    EXPECT_TRUE(feed(fromStart, 2, 0.1f).empty());
    EXPECT_EQ(feed(fromStart, 1, 0.1f), Events{Event::started(0)});  // the pre-roll stops at the stream's start

    UtteranceDetector afterSilence;
    EXPECT_TRUE(feed(afterSilence, 100, 0.0f).empty());
    EXPECT_TRUE(feed(afterSilence, 2, 0.1f).empty());
    EXPECT_EQ(feed(afterSilence, 1, 0.1f), Events{Event::started(100 * F + 2 * F - 12 * F)});  // 28800

    // A quiet frame between loud ones starts the count again.
    UtteranceDetector interrupted;
    EXPECT_TRUE(feed(interrupted, 2, 0.1f).empty());
    EXPECT_TRUE(feed(interrupted, 1, 0.0f).empty());
    EXPECT_TRUE(feed(interrupted, 2, 0.1f).empty());
    EXPECT_EQ(feed(interrupted, 1, 0.1f), Events{Event::started(0)});
}

TEST(UtteranceDetector, StopsAfterTheHangOverAtTheLastLoudFrame) {
    UtteranceDetector detector = speakingDetector();
    EXPECT_TRUE(feed(detector, 5, 0.1f).empty());  // loud until 8 frames
    EXPECT_TRUE(feed(detector, 34, 0.0f).empty());
    EXPECT_EQ(feed(detector, 1, 0.0f), Events{Event::stopped(0, 8 * F)});
    EXPECT_FALSE(detector.speaking());

    // One quiet frame inside an utterance is forgotten at the next loud frame.
    UtteranceDetector gap = speakingDetector();
    EXPECT_TRUE(feed(gap, 1, 0.0f).empty());
    EXPECT_TRUE(feed(gap, 1, 0.1f).empty());
    EXPECT_TRUE(feed(gap, 34, 0.0f).empty());
    EXPECT_EQ(feed(gap, 1, 0.0f), Events{Event::stopped(0, 5 * F)});
}

TEST(UtteranceDetector, SplitsOverlongUtterances) {
    UtteranceDetector detector;
    EXPECT_EQ(feed(detector, 1500, 0.1f), (Events{Event::started(0), Event::stopped(0, 400000), Event::started(400000)}));
    EXPECT_EQ(detector.position(), 480000);

    // The length check also runs on quiet frames of an open utterance.
    UtteranceDetector quietEnd;
    quietEnd.maxFrames = 5;
    EXPECT_EQ(feed(quietEnd, 3, 0.1f), Events{Event::started(0)});
    EXPECT_TRUE(feed(quietEnd, 1, 0.0f).empty());
    EXPECT_EQ(feed(quietEnd, 1, 0.0f), (Events{Event::stopped(0, 5 * F), Event::started(5 * F)}));
    EXPECT_EQ(quietEnd.flush(), Event::stopped(5 * F, 5 * F));  // its last loud end moved to the split
}

TEST(UtteranceDetector, FlushClosesOnceAndKeepsTheLoudCount) {
    UtteranceDetector detector = speakingDetector();
    EXPECT_EQ(feed(detector, 2, 0.0f), Events{});
    EXPECT_EQ(detector.flush(), Event::stopped(0, 3 * F));
    EXPECT_EQ(detector.flush(), std::nullopt);
    EXPECT_EQ(detector.position(), 5 * F);
    // The next loud frame opens at once, its start computed as usual.
    EXPECT_EQ(feed(detector, 1, 0.1f), Events{Event::started(0)});

    UtteranceDetector later;
    EXPECT_TRUE(feed(later, 20, 0.0f).empty());
    EXPECT_EQ(feed(later, 3, 0.1f), Events{Event::started(20 * F + 2 * F - 12 * F)});
    ASSERT_TRUE(later.flush());
    EXPECT_TRUE(feed(later, 1, 0.0f).empty());  // a quiet frame after the flush resets the count
    EXPECT_TRUE(feed(later, 2, 0.1f).empty());
    EXPECT_EQ(feed(later, 1, 0.1f), Events{Event::started(24 * F + 2 * F - 12 * F)});
}

TEST(UtteranceDetector, NoiseFloorRaisesTheThreshold) {
    UtteranceDetector fresh;
    EXPECT_EQ(feed(fresh, 3, 0.01f), Events{Event::started(0)});

    UtteranceDetector noisy;
    EXPECT_TRUE(feed(noisy, 30, 0.004f).empty());
    EXPECT_TRUE(feed(noisy, 10, 0.01f).empty());  // threshold now above 0.0105
    EXPECT_FALSE(noisy.speaking());
}

TEST(UtteranceDetector, BadSamplesDoNotFreezeTheNoiseFloor) {
    UtteranceDetector detector;
    std::vector<float> bad = frames(1, 0.0f);
    bad[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(detector.feed(bad).empty());  // quiet, and the floor keeps its value
    EXPECT_TRUE(feed(detector, 30, 0.004f).empty());
    EXPECT_TRUE(feed(detector, 10, 0.01f).empty());  // the floor still adapted
    // Infinite samples count as loud.
    EXPECT_EQ(feed(detector, 3, std::numeric_limits<float>::infinity()).size(), 1u);
}

TEST(UtteranceDetector, ExtremeSettings) {
    UtteranceDetector immediate;
    immediate.stopFrames = 0;
    EXPECT_EQ(feed(immediate, 4, 0.1f), (Events{Event::started(0), Event::stopped(0, 4 * F)}));

    UtteranceDetector huge;
    huge.startFrames = 1;
    huge.preRoll = std::numeric_limits<std::int64_t>::max();
    huge.maxFrames = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(feed(huge, 10, 0.0f).empty());
    EXPECT_EQ(feed(huge, 10, 0.1f), Events{Event::started(0)});  // reaches back to the stream's start, no split

    UtteranceDetector eager;
    eager.startFrames = 0;
    eager.preRoll = std::numeric_limits<std::int64_t>::min() + 5;
    EXPECT_TRUE(feed(eager, 5, 0.0f).empty());
    // A hugely negative pre-roll puts the start far ahead; it is clamped, never wraps.
    EXPECT_EQ(feed(eager, 1, 0.1f), Events{Event::started(std::numeric_limits<std::int64_t>::max())});
}

TEST(UtteranceDetector, Milliseconds) {
    for (auto [samples, ms] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {320, 20}, {15, 0}, {16000, 1000}, {-15, 0}, {-17, -1}, {std::numeric_limits<std::int64_t>::max(), 576460752303423487}})
        EXPECT_EQ(UtteranceDetector::ms(samples), ms) << samples;
}
