/*
 * Checks a buffer that takes a byte stream in arbitrary pieces and hands back each line once its
 * line feed arrives. Bytes after the last line feed wait inside the buffer for a later append(),
 * so results depend on the order of calls. To see what is waiting, the tests append one more line
 * feed and compare the line it completes.
 */
#include "OrvoCore/LineBuffer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace OrvoCore;

namespace {

using Lines = std::vector<std::string>;

TEST(LineBuffer, ChunkSequences) {
    // Each chunk needs its own entry in lines, even an empty one, because the loop reads both by
    // the same index.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<Lines> lines;  // the lines each chunk completes
        std::string rest;          // what a final line feed then completes
    } cases[] = {
        {"empty chunk on a new buffer", {""}, {{}}, ""},
        {"line across chunks", {"ab", "c\nde", "f\n"}, {{}, {"abc"}, {"def"}}, ""},
        {"two line feeds in a row", {"a\n\nb"}, {{"a", ""}}, "b"},
        {"carriage return is kept", {"x\r\n"}, {{"x\r"}}, ""},
        {"lone carriage return ends nothing", {"a\rb", "\n"}, {{}, {"a\rb"}}, ""},
        {"line feed alone", {"\n"}, {{""}}, ""},
        {"line feed in its own chunk", {"abc", "\n"}, {{}, {"abc"}}, ""},
        {"empty chunk keeps pending bytes", {"ab", "", "c"}, {{}, {}, {}}, "abc"},
        {"bytes are not decoded", {std::string("\xFF\x00z\n", 4)}, {{std::string("\xFF\x00z", 3)}}, ""},
    };
    for (const auto& c : cases) {
        LineBuffer buffer;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(buffer.append(c.chunks[i]), c.lines[i]) << c.name << " chunk " << i;
        // A line feed completes a line even with nothing waiting, so an empty rest is expected as
        // one empty line, not as no lines.
        EXPECT_EQ(buffer.append("\n"), Lines{c.rest}) << c.name;
    }
}

TEST(LineBuffer, CopiesAreIndependent) {
    LineBuffer a;
    EXPECT_TRUE(a.append("one").empty());
    // The copy is made while "one" is still waiting, so both buffers must finish that line, each
    // for itself.
    LineBuffer b = a;
    EXPECT_EQ(a.append("\n"), Lines{"one"});
    EXPECT_EQ(b.append("-two\n"), Lines{"one-two"});
    // The finished line was removed from a, and nothing from b's "-two" leaked in.
    EXPECT_EQ(a.append("x\n"), Lines{"x"});
}

// Any split of a stream gives the same lines, and the bytes left waiting are the tail.
TEST(LineBuffer, RandomSplitsGiveTheSameLines) {
    // A constant seed repeats the same random numbers on each run, so a failing round can be found
    // again.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        std::uniform_int_distribution<int> length(0, 300), byte(0, 7);
        int n = length(rng);
        for (int i = 0; i < n; ++i) {
            int b = byte(rng);
            // About one byte in eight is a line feed and one a carriage return; the rest are
            // letters from "c" to "h". Short and empty lines are therefore common.
            stream.push_back(b == 0 ? '\n' : b == 1 ? '\r' : static_cast<char>('a' + b));
        }
        Lines expected;
        std::size_t start = 0;
        for (std::size_t i = 0; i < stream.size(); ++i)
            if (stream[i] == '\n') {
                expected.push_back(stream.substr(start, i - start));
                start = i + 1;
            }
        // If the stream ends in a line feed, start equals its size and the tail is empty.
        std::string tail = stream.substr(start);

        LineBuffer buffer;
        Lines got;
        // Zero is a possible size, which mixes empty chunks in; the minimum below keeps the last
        // chunk within the stream.
        std::uniform_int_distribution<std::size_t> step(0, 9);
        for (std::size_t at = 0; at < stream.size();) {
            std::size_t size = std::min(step(rng), stream.size() - at);
            for (auto& line : buffer.append(std::string_view(stream).substr(at, size))) got.push_back(line);
            at += size;
        }
        EXPECT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(buffer.append("\n"), Lines{tail}) << "round " << round;
    }
}

}  // namespace
