/*
 * Reads and writes WebSocket frames (RFC 6455) on the server's side. Received bytes collect in a
 * ReceiveBuffer, whose next takes one unmasked frame at a time off the front; WebSocketAssembler
 * then joins fragments into whole messages. Replies go the other way through encode, which adds no
 * mask, as the protocol wants from a server. An absent result means that more input is needed or
 * that a frame completed no message, while broken or oversized input throws ParseError.
 */
#include "OrvoCore/WebSocketWire.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Digest.hpp"

namespace OrvoCore {

namespace WebSocketWire {

std::optional<Opcode> opcode(std::uint8_t byte) {
    switch (byte) {
    case 0: return Opcode::continuation;
    case 1: return Opcode::text;
    case 2: return Opcode::binary;
    case 8: return Opcode::close;
    case 9: return Opcode::ping;
    case 10: return Opcode::pong;
    default: return std::nullopt;
    }
}

const char* ParseError::what() const noexcept {
    switch (code) {
    case Code::unmasked: return "a client frame is not masked";
    case Code::badOpcode: return "a frame has an unknown opcode";
    case Code::tooLarge: return "a message is too large";
    case Code::reservedBits: return "a frame sets a reserved bit";
    }
    return "the frame cannot be read";
}

// The constant is the one the protocol fixes for the handshake. The key is hashed as the text
// received, without decoding it.
std::string accept(std::string_view key) {
    std::string input(key);
    input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return Platform::Base64::encode(Platform::Digest::sha1(input));
}

// Sets consumed only when a frame is returned. A bad first or second byte throws at once, without
// waiting for the rest of the frame.
std::optional<Frame> next(std::string_view buffer, std::size_t& consumed) {
    if (buffer.size() < 2) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer[i]); };

    auto op = opcode(byte(0) & 0x0F);
    if (!op) throw ParseError::badOpcode();
    if ((byte(0) & 0x70) != 0) throw ParseError::reservedBits();
    if ((byte(1) & 0x80) == 0) throw ParseError::unmasked();

    std::uint64_t length = byte(1) & 0x7F;
    std::size_t header = 2;
    // 127 announces an eight-byte length and 126 a two-byte one, most significant byte first;
    // smaller values are the length itself.
    if (length == 127) {
        if (buffer.size() < 10) return std::nullopt;
        length = 0;
        for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        // Checked before the payload arrives, so an oversized frame is refused on its header
        // alone.
        if (length > maxPayload) throw ParseError::tooLarge();
        header = 10;
    } else if (length == 126) {
        if (buffer.size() < 4) return std::nullopt;
        length = (std::uint64_t(byte(2)) << 8) | byte(3);
        header = 4;
    }
    // length is at most maxPayload here, so the sum cannot overflow.
    std::size_t total = header + 4 + static_cast<std::size_t>(length);
    // The 4 is the masking key: a five-byte payload needs 2 + 4 + 5 = 11 bytes.
    if (buffer.size() < total) return std::nullopt;

    const std::uint8_t key[4] = {byte(header), byte(header + 1), byte(header + 2), byte(header + 3)};
    std::string payload(buffer.substr(header + 4, static_cast<std::size_t>(length)));
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ key[i & 3]);

    consumed = total;
    return Frame((byte(0) & 0x80) != 0, *op, std::move(payload));
}

std::optional<Frame> next(std::string& buffer) {
    std::size_t consumed = 0;
    auto frame = next(std::string_view(buffer), consumed);
    // Moves the remaining bytes forward for each frame; ReceiveBuffer advances an offset instead.
    if (frame) buffer.erase(0, consumed);
    return frame;
}

void ReceiveBuffer::append(std::string_view bytes) {
    // Waits until at least half is used up, so no more bytes are moved than were consumed: with
    // 600 of 1000 used, 400 move.
    if (offset_ > 0 && offset_ >= bytes_.size() / 2) compact();
    bytes_.append(bytes);
}

std::optional<Frame> ReceiveBuffer::next() {
    std::size_t consumed = 0;
    auto frame = WebSocketWire::next(pending(), consumed);
    // Consumed bytes stay in place while whole frames follow, and are dropped once only a partial
    // frame or nothing remains.
    if (frame) offset_ += consumed;
    else compact();
    return frame;
}

void ReceiveBuffer::compact() {
    bytes_.erase(0, offset_);
    offset_ = 0;
}

bool maySend(std::uint16_t code) {
    // Leaves out 1004 to 1006 and 1015 to 2999; 1005, 1006 and 1015 are reserved for local use and
    // must not appear in a frame.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

std::string encode(const Frame& frame) {
    const std::size_t length = frame.payload.size();
    std::string out;
    // The longest header is 2 + 8 bytes.
    out.reserve(length + 10);
    out += static_cast<char>((frame.fin ? 0x80 : 0x00) | static_cast<std::uint8_t>(frame.opcode));
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        // A length of 300 is written as 126, 1, 44.
        out += static_cast<char>(126);
        out += static_cast<char>((length >> 8) & 0xFF);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(127);
        const auto wide = static_cast<std::uint64_t>(length);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((wide >> shift) & 0xFF);
    }
    out += frame.payload;
    return out;
}

std::string text(std::string_view text) { return encode(Frame(true, Opcode::text, std::string(text))); }

std::string close(std::uint16_t code, std::string_view reason) {
    // A code that may not be sent gives a close frame with no payload, so the reason is dropped
    // too.
    if (!maySend(code)) return encode(Frame(true, Opcode::close, {}));
    // 125 bytes at most in a control frame, two of them the code; a cut never splits a
    // character, so it goes back over continuation bytes.
    constexpr std::size_t maxReason = 123;
    if (reason.size() > maxReason) {
        // reason[cut] is the first byte left out. If a three-byte character starts at 122, byte
        // 123 is a continuation, so the cut moves back to 122.
        std::size_t cut = maxReason;
        while (cut > 0 && (static_cast<std::uint8_t>(reason[cut]) & 0xC0) == 0x80) --cut;
        reason = reason.substr(0, cut);
    }
    std::string payload;
    payload.reserve(2 + reason.size());
    // High byte first: 1000 becomes 3, 232.
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    payload += reason;
    return encode(Frame(true, Opcode::close, std::move(payload)));
}

}  // namespace WebSocketWire

std::optional<WebSocketWire::Frame> WebSocketAssembler::add(WebSocketWire::Frame frame) {
    using WebSocketWire::Opcode;
    switch (frame.opcode) {
    case Opcode::close:
    case Opcode::ping:
    case Opcode::pong:
        // Control frames may arrive between fragments, so they pass through without touching the
        // message in progress.
        return frame;
    case Opcode::text:
    case Opcode::binary:
        if (frame.payload.size() > maxMessage_) {
            if (!frame.fin) {
                opcode_.reset();
                parts_ = std::string();
            }
            throw WebSocketWire::ParseError::tooLarge();
        }
        if (frame.fin) return frame;
        opcode_ = frame.opcode;
        parts_ = std::move(frame.payload);
        return std::nullopt;
    case Opcode::continuation:
        break;
    }
    // A continuation with no message in progress is dropped silently.
    if (!opcode_) return std::nullopt;
    // Subtracting avoids an overflowing sum, and parts_ has already passed this limit. With a
    // limit of 100 and 80 held, 20 more bytes fit and 21 throw.
    if (frame.payload.size() > maxMessage_ - parts_.size()) {
        opcode_.reset();
        parts_ = std::string();
        throw WebSocketWire::ParseError::tooLarge();
    }
    parts_ += frame.payload;
    if (!frame.fin) return std::nullopt;
    WebSocketWire::Frame message(true, *opcode_, std::move(parts_));
    // Clears the state so that a later continuation cannot extend a message already delivered.
    opcode_.reset();
    parts_ = std::string();
    return message;
}

}  // namespace OrvoCore
