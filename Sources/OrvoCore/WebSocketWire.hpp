#pragma once
// The server side of WebSocket framing (RFC 6455) for the live-transcription server: the
// handshake's accept value, cutting complete client frames off the front of the bytes
// received so far, encoding the server's own (never masked) frames, and joining fragmented
// messages. Bytes are held in std::string.
#include "OrvoCore/Export.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace WebSocketWire {

// The largest payload the parser accepts in the 64-bit length form. The 16-bit form is
// bounded by its field (65535), so no single frame from a peer exceeds this.
inline constexpr std::uint64_t maxPayload = 1048576;

enum class Opcode : std::uint8_t {
    continuation = 0,
    text = 1,
    binary = 2,
    close = 8,
    ping = 9,
    pong = 10,
};

// The opcode a wire byte stands for; absent for 3 to 7 and 11 to 255.
std::optional<Opcode> opcode(std::uint8_t byte);

struct Frame {
    bool fin = true;
    Opcode opcode = Opcode::text;
    std::string payload;  // unmasked

    Frame() = default;
    Frame(bool isFinal, Opcode kind, std::string data) : fin(isFinal), opcode(kind), payload(std::move(data)) {}
    friend bool operator==(const Frame&, const Frame&) = default;
};

// The parser's failure. The buffer it was reading is left as it was.
struct ParseError : std::exception {
    enum class Code : std::uint8_t {
        unmasked,   // a client frame without the mask bit
        badOpcode,  // an opcode outside the table
        tooLarge,   // a payload (or an assembled message) above its bound
        reservedBits,  // a frame sets a reserved bit, which no extension of ours defines
    };
    Code code;

    explicit ParseError(Code reason) : code(reason) {}
    static ParseError unmasked() { return ParseError(Code::unmasked); }
    static ParseError badOpcode() { return ParseError(Code::badOpcode); }
    static ParseError tooLarge() { return ParseError(Code::tooLarge); }
    static ParseError reservedBits() { return ParseError(Code::reservedBits); }
    const char* what() const noexcept override;
    friend bool operator==(const ParseError& a, const ParseError& b) { return a.code == b.code; }
};

// The "Sec-WebSocket-Accept" value for a client's "sec-websocket-key" value, taken exactly
// as passed in: Base64 of SHA-1 over the key and the protocol's fixed GUID (28 characters).
std::string accept(std::string_view key);

// Takes one complete client frame off the front of `buffer`: absent (buffer unchanged)
// until a whole frame has arrived. Throws ParseError for an opcode outside the table, a
// frame that sets a reserved bit (no extension is ever agreed, so the host fails the
// connection with 1002), a frame without the mask bit, or a 64-bit length above
// maxPayload; the buffer is then unchanged too. Control frames get no extra checks.
// Every call moves the bytes that follow the frame to the front: to drain many frames
// that arrived at once, use a ReceiveBuffer.
std::optional<Frame> next(std::string& buffer);

// The same, without touching the bytes: on success `consumed` is the frame's length on
// the wire (header, masking key and payload), for a caller that keeps a read offset
// rather than erasing from the front of its buffer.
std::optional<Frame> next(std::string_view buffer, std::size_t& consumed);

// The bytes received so far on one connection, for draining many frames in time linear
// in their bytes: a frame is taken off the front by moving a read offset, and the bytes
// before the offset are dropped in one move, when no whole frame is left or when more
// bytes arrive while they are at least half of the buffer.
class ReceiveBuffer {
public:
    void append(std::string_view bytes);
    // The bytes not yet taken as frames.
    std::string_view pending() const { return std::string_view(bytes_).substr(offset_); }
    // next(std::string&) on the pending bytes: the same frames, absences and failures.
    std::optional<Frame> next();

private:
    void compact();
    std::string bytes_;
    std::size_t offset_ = 0;
};

// Whether a close code may travel on the wire (RFC 6455, section 7.4): the codes defined
// for use (1000 to 1003, 1007 to 1011), those registered since (1012 to 1014), and the
// ranges for libraries (3000 to 3999) and for private use (4000 to 4999). Not 1004
// (reserved), 1005, 1006 and 1015 (never sent), other codes below 3000 (unassigned), nor
// any code below 1000 or above 4999.
bool maySend(std::uint16_t code);

// One server frame: unmasked, with the shortest length form.
std::string encode(const Frame& frame);
// One final text frame holding the text's bytes.
std::string text(std::string_view text);
// One final close frame: the code (big-endian) and the reason's bytes, cut to 123 bytes
// at a character boundary so that the frame stays within a control frame's 125. For a
// code that may not be sent (maySend), a close frame without a body: no code, no reason.
std::string close(std::uint16_t code, std::string_view reason);

}  // namespace WebSocketWire

// Joins fragmented messages for one connection. Control frames and unfragmented messages
// pass straight through; a fragmented message is returned once its final continuation
// arrives. A new fragmented message replaces one in progress; a continuation without one
// is dropped.
//
// A peer could otherwise grow a message without end with non-final continuations, so the
// assembled size is bounded: when a fragment would take the message beyond `maxMessage`
// bytes, add() drops the message in progress and throws WebSocketWire::ParseError
// (tooLarge); the host then closes the connection (1009, message too big). A single data
// frame above the bound throws the same way (a final one leaves a message in progress as
// it is). Control frames are never bounded here: the parser bounds every frame.
class WebSocketAssembler {
public:
    static constexpr std::size_t defaultMaxMessage = 16 * 1048576;

    WebSocketAssembler() = default;
    explicit WebSocketAssembler(std::size_t maxMessage) : maxMessage_(maxMessage) {}

    std::optional<WebSocketWire::Frame> add(WebSocketWire::Frame frame);

    std::size_t maxMessage() const { return maxMessage_; }
    // Whether a fragmented message is in progress.
    bool inProgress() const { return opcode_.has_value(); }

private:
    std::optional<WebSocketWire::Opcode> opcode_;
    std::string parts_;
    std::size_t maxMessage_ = defaultMaxMessage;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
