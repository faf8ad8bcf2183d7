// The live-transcription server's per-byte and per-sample paths: cutting client frames off
// a receive buffer, converting PCM and finding utterances.
#include "OrvoCore/LiveServer.hpp"
#include "OrvoCore/UtteranceDetector.hpp"
#include "OrvoCore/WebSocketWire.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace Wire = OrvoCore::WebSocketWire;

namespace {

std::string clientFrame(std::size_t length) {
    std::string out = {char(0x82)};
    if (length < 126) {
        out += char(0x80 | length);
    } else if (length <= 0xFFFF) {
        out += {char(0xFE), char(length >> 8), char(length & 0xFF)};
    } else {
        out += char(0xFF);
        for (int shift = 56; shift >= 0; shift -= 8) out += char((std::uint64_t(length) >> shift) & 0xFF);
    }
    out += {char(0x11), char(0x22), char(0x33), char(0x44)};
    out += std::string(length, 'a');
    return out;
}

// One frame of the given payload size taken off a buffer: mostly unmasking.
void BM_NextOneFrame(benchmark::State& state) {
    const std::string frame = clientFrame(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string buffer = frame;
        benchmark::DoNotOptimize(Wire::next(buffer));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NextOneFrame)->Arg(125)->Arg(4096)->Arg(1048576);

// 64 KiB of 640-byte audio frames arriving at once, read by erasing from the front, by
// keeping an offset, and through a receive buffer.
void BM_NextManyFrames(benchmark::State& state) {
    std::string stream;
    while (stream.size() < 65536) stream += clientFrame(640);
    const auto way = state.range(0);
    for (auto _ : state) {
        if (way == 2) {
            Wire::ReceiveBuffer buffer;
            buffer.append(stream);
            while (auto frame = buffer.next()) benchmark::DoNotOptimize(frame);
        } else if (way == 1) {
            std::string_view rest(stream);
            std::size_t consumed = 0;
            while (auto frame = Wire::next(rest, consumed)) {
                benchmark::DoNotOptimize(frame);
                rest.remove_prefix(consumed);
            }
        } else {
            std::string buffer = stream;
            while (auto frame = Wire::next(buffer)) benchmark::DoNotOptimize(frame);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.SetLabel(way == 2 ? "receive buffer" : way == 1 ? "offset" : "erase");
}
BENCHMARK(BM_NextManyFrames)->Arg(0)->Arg(1)->Arg(2);

// One second of speech-like audio (16000 samples): PCM to floats, then the detector.
void BM_SamplesAndDetector(benchmark::State& state) {
    std::string pcm;
    for (int i = 0; i < 16000; ++i) {
        auto v = static_cast<std::int16_t>(8000 * std::sin(i / 7.0) * ((i / 4000) % 2));
        pcm += char(v & 0xFF);
        pcm += char((v >> 8) & 0xFF);
    }
    OrvoCore::UtteranceDetector detector;
    for (auto _ : state) {
        auto samples = OrvoCore::Scribe::samples(pcm);
        benchmark::DoNotOptimize(detector.feed(samples));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 16000);
}
BENCHMARK(BM_SamplesAndDetector);

}  // namespace
