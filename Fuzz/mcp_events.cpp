// Any bytes as an event stream. The same lines ended by line feeds, by carriage-return
// line-feed pairs or by lone carriage returns give the same events.
#include "OrvoCore/MCP.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<OrvoCore::MCPEventParser::Event> run(std::string_view stream) {
    OrvoCore::MCPEventParser parser;
    std::vector<OrvoCore::MCPEventParser::Event> events;
    for (char c : stream) {
        auto event = parser.feed(static_cast<std::uint8_t>(c));
        if (!event) continue;
        if (c != '\n' && c != '\r') std::abort();  // only a line end completes an event
        events.push_back(std::move(*event));
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    auto events = run(stream);

    // Split into lines at CR, LF and CRLF; keep the unfinished last line as it is.
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        char c = stream[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string rewritten;
        for (const auto& line : lines) rewritten += line + end;
        rewritten += current;
        if (run(rewritten) != events) std::abort();
    }
    return 0;
}
