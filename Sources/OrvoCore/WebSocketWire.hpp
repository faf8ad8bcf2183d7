#pragma once
// The server side of WebSocket framing (RFC 6455) for the live-transcription server: the
// handshake's accept value, cutting complete client frames off the front of the bytes
// received so far, encoding the server's own (never masked) frames, and joining fragmented
// messages. Bytes are held in std::string.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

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
    Frame(bool fin, Opcode opcode, std::string payload) : fin(fin), opcode(opcode), payload(std::move(payload)) {}
    friend bool operator==(const Frame&, const Frame&) = default;
};

// The parser's failure. The buffer it was reading is left as it was.
struct ParseError : std::exception {
    enum class Code : std::uint8_t {
        unmasked,   // a client frame without the mask bit
        badOpcode,  // an opcode outside the table
        tooLarge,   // a payload (or an assembled message) above its bound
    };
    Code code;

    explicit ParseError(Code code) : code(code) {}
    static ParseError unmasked() { return ParseError(Code::unmasked); }
    static ParseError badOpcode() { return ParseError(Code::badOpcode); }
    static ParseError tooLarge() { return ParseError(Code::tooLarge); }
    const char* what() const noexcept override;
    friend bool operator==(const ParseError& a, const ParseError& b) { return a.code == b.code; }
};

// The "Sec-WebSocket-Accept" value for a client's "sec-websocket-key" value, taken exactly
// as passed in: Base64 of SHA-1 over the key and the protocol's fixed GUID (28 characters).
std::string accept(std::string_view key);

// Takes one complete client frame off the front of `buffer`: absent (buffer unchanged)
// until a whole frame has arrived. Throws ParseError for an opcode outside the table, a
// frame without the mask bit, or a 64-bit length above maxPayload; the buffer is then
// unchanged too. Reserved bits are ignored and control frames get no extra checks.
std::optional<Frame> next(std::string& buffer);

// The same, without touching the bytes: on success `consumed` is the frame's length on
// the wire (header, masking key and payload), for a caller that keeps a read offset
// rather than erasing from the front of its buffer.
std::optional<Frame> next(std::string_view buffer, std::size_t& consumed);

// One server frame: unmasked, with the shortest length form.
std::string encode(const Frame& frame);
// One final text frame holding the text's bytes.
std::string text(std::string_view text);
// One final close frame: the code (big-endian) and the reason's bytes, not shortened.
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
