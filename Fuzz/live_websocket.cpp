// Any bytes as a client's WebSocket stream, arriving in pieces: the parser takes whole
// frames only (never consuming bytes on "not yet" or on a failure), and the assembler keeps
// its message within its bound.
#include "OrvoCore/WebSocketWire.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using OrvoCore::WebSocketAssembler;
namespace Wire = OrvoCore::WebSocketWire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size of the pieces in which the stream arrives.
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    WebSocketAssembler assembler(4096);
    std::string buffer;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        buffer.append(stream.substr(at, piece));
        for (;;) {
            const std::string before = buffer;
            std::optional<Wire::Frame> frame;
            try {
                frame = Wire::next(buffer);
            } catch (const Wire::ParseError&) {
                if (buffer != before) std::abort();
                return 0;  // the host closes the connection
            }
            if (!frame) {
                if (buffer != before) std::abort();
                break;
            }
            if (frame->payload.size() > Wire::maxPayload) std::abort();
            const std::size_t consumed = before.size() - buffer.size();
            if (consumed < 6 + frame->payload.size() || consumed > 14 + frame->payload.size()) std::abort();
            if (before.compare(consumed, std::string::npos, buffer) != 0) std::abort();

            // Our own encoding of the frame has the length the wire format says.
            const std::string encoded = Wire::encode(*frame);
            const std::size_t n = frame->payload.size();
            if (encoded.size() != n + (n < 126 ? 2 : n <= 0xFFFF ? 4 : 10)) std::abort();

            try {
                auto message = assembler.add(std::move(*frame));
                if (message && message->payload.size() > 4096 && message->opcode != Wire::Opcode::close &&
                    message->opcode != Wire::Opcode::ping && message->opcode != Wire::Opcode::pong)
                    std::abort();
            } catch (const Wire::ParseError& e) {
                if (e.code != Wire::ParseError::Code::tooLarge) std::abort();
            }
        }
    }
    return 0;
}
