// The byte streams of MCP servers: a server's output cut into lines, and a remote
// server's event stream read one byte at a time.
#include "OrvoCore/LineBuffer.hpp"
#include "OrvoCore/MCP.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One long line (no line feed until the end) arriving in chunks of the given size: a
// buffer that searched its waiting bytes again on every chunk would be quadratic here.
void BM_LineBufferLongLine(benchmark::State& state) {
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::string stream(1 << 20, 'x');
    stream.back() = '\n';
    for (auto _ : state) {
        OrvoCore::LineBuffer buffer;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            lines += buffer.append(std::string_view(stream).substr(at, chunk)).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_LineBufferLongLine)->Arg(1)->Arg(64)->Arg(4096);

// Many short JSON-RPC lines in 4 KB chunks.
void BM_LineBufferShortLines(benchmark::State& state) {
    std::string stream;
    while (stream.size() < (1 << 20))
        stream += R"({"jsonrpc":"2.0","id":12,"result":{"content":[{"type":"text","text":"ok"}]}})" "\n";
    for (auto _ : state) {
        OrvoCore::LineBuffer buffer;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < stream.size(); at += 4096)
            lines += buffer.append(std::string_view(stream).substr(at, 4096)).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_LineBufferShortLines);

// A 4 MB event stream of typical tool-call replies, fed byte by byte.
void BM_EventParser(benchmark::State& state) {
    std::string stream;
    const std::string data(static_cast<std::size_t>(state.range(0)), 'a');
    int id = 0;
    while (stream.size() < (4 << 20))
        stream += "id: " + std::to_string(++id) + "\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"text\":\"" + data +
                  "\"}}\r\n\r\n";
    for (auto _ : state) {
        OrvoCore::MCPEventParser parser;
        std::size_t events = 0;
        for (char c : stream)
            if (parser.feed(static_cast<std::uint8_t>(c))) ++events;
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_EventParser)->Arg(64)->Arg(16384);

}  // namespace
