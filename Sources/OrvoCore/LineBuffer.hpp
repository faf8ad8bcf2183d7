#pragma once
// Cuts a byte stream that arrives in chunks of any size into lines ended by a line feed.
// Works on raw bytes and decodes nothing: a carriage return is an ordinary byte.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

class LineBuffer {
public:
    LineBuffer() = default;

    // Adds a chunk (possibly empty) and returns the lines it completed, in stream order,
    // each without its line feed. The bytes after the last line feed wait for the next
    // chunk. There is no bound on the waiting bytes: a stream without line feeds grows
    // the buffer without limit, so a caller reading from an untrusted peer sets its own.
    std::vector<std::string> append(std::string_view chunk);

private:
    std::string pending_;  // bytes received after the last line feed
    // How much of pending_ is already known to hold no line feed, so that a long line
    // arriving in small chunks is searched once rather than once per chunk.
    std::size_t searched_ = 0;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
