/*
 * Exercises the server's side of WebSocket framing: reading masked client frames from a byte
 * buffer, writing unmasked frames, and joining fragments into messages. The helpers build client
 * bytes by hand, independently of the encoder under test, so a mistake shared by reader and writer
 * cannot cancel out. Reading has three outcomes: a frame whose bytes are consumed, nothing yet, or
 * a ParseError, and the last two must leave the buffer's content unchanged. The assembler tests
 * work on Frame values and need no bytes.
 */
#include "OrvoCore/WebSocketWire.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Wire = OrvoCore::WebSocketWire;
using OrvoCore::WebSocketAssembler;
using Wire::Frame;
using Wire::Opcode;
using Wire::ParseError;

namespace {

// Takes ints so that values above 127 need no casts at the call, and keeps zero bytes, which would
// end a string built from a C literal.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The two longer forms can be forced on a payload that does not need them. A payload over 65535
// bytes gets the 64-bit form whichever is asked for.
enum class LengthForm { shortest, sixteen, sixtyFour };

// A masked client frame as a browser would send it, with a chosen length form.
std::string clientFrame(std::uint8_t byte0, const std::string& payload, LengthForm form = LengthForm::shortest,
                        std::string key = bytes({0x37, 0xFA, 0x21, 0x3D})) {
    // The first byte goes out as given, with the final bit (0x80), the reserved bits and the
    // opcode together: 0x81 is a final text frame, 0x02 an unfinished binary one.
    std::string out(1, static_cast<char>(byte0));
    const std::uint64_t n = payload.size();
    if (form == LengthForm::shortest && n < 126) {
        // The high bit marks the frame as masked and the length fills the other seven: 5 bytes
        // give 0x85.
        out += static_cast<char>(0x80 | n);
    } else if (form != LengthForm::sixtyFour && n <= 0xFFFF) {
        // 0xFE is the mask bit plus 126, which announces a two-byte length, high byte first: 300
        // is sent as 0x01 0x2C.
        out += bytes({0xFE, int(n >> 8), int(n & 0xFF)});
    } else {
        // The mask bit plus 127 announces eight length bytes, most significant first; 70000 ends
        // in 0x01 0x11 0x70.
        out += static_cast<char>(0xFF);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
    }
    out += key;
    // Masking is an XOR with the key repeated every four bytes, so the reader undoes it with the
    // same operation.
    for (std::size_t i = 0; i < payload.size(); ++i) out += static_cast<char>(payload[i] ^ key[i % 4]);
    return out;
}

// A header announcing a 64-bit payload length, without the payload.
std::string header64(std::uint64_t length) {
    // A final binary frame, masked, with the 64-bit form. The result is 10 bytes and stops before
    // the masking key.
    std::string out = bytes({0x82, 0xFF});
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    return out;
}

// Gives the code of the ParseError thrown, or nothing if none was. Nothing covers both a complete
// frame and an incomplete one, so this helper cannot tell those apart.
std::optional<ParseError::Code> failure(std::string buffer) {
    const std::string before = buffer;
    try {
        (void)Wire::next(buffer);
    } catch (const ParseError& e) {
        EXPECT_EQ(buffer, before) << "a failed parse must not consume bytes";
        return e.code;
    }
    return std::nullopt;
}

}  // namespace

TEST(WebSocketWire, AcceptValueOfTheRfcSampleKey) {
    // The key is hashed as text and never decoded first, which is why a blank in front matters
    // below.
    EXPECT_EQ(Wire::accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The key is taken exactly as passed: surrounding blanks change the value.
    EXPECT_NE(Wire::accept(" dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketWire, OpcodeFromByte) {
    EXPECT_EQ(Wire::opcode(0), Opcode::continuation);
    EXPECT_EQ(Wire::opcode(10), Opcode::pong);
    // Unassigned values must give no opcode rather than be cast to an enumerator that does not
    // exist. The loop variable is an int so that a failure prints a number, not a character.
    for (int b : {3, 7, 11, 15, 255}) EXPECT_EQ(Wire::opcode(std::uint8_t(b)), std::nullopt) << b;
}

TEST(WebSocketWire, ReadsMaskedFramesInEveryLengthForm) {
    struct Case {
        std::string name;
        std::string wire;
        Frame expected;
    };
    const std::string hello = "Hello";
    const std::string big(70000, 'x');
    // A length form longer than needed is accepted. The parser also hands on a control frame that
    // is unfinished or over 125 bytes as it came, so code behind it cannot rely on those limits.
    const std::vector<Case> cases = {
        {"short text", clientFrame(0x81, hello), Frame(true, Opcode::text, hello)},
        {"16-bit form for 5 bytes", clientFrame(0x82, hello, LengthForm::sixteen), Frame(true, Opcode::binary, hello)},
        {"64-bit form for 5 bytes", clientFrame(0x82, hello, LengthForm::sixtyFour), Frame(true, Opcode::binary, hello)},
        {"64-bit form for 70000 bytes", clientFrame(0x02, big), Frame(false, Opcode::binary, big)},
        {"empty close", clientFrame(0x88, ""), Frame(true, Opcode::close, "")},
        {"oversized unfinished ping", clientFrame(0x09, std::string(200, 'p')), Frame(false, Opcode::ping, std::string(200, 'p'))},
    };
    for (const auto& c : cases) {
        // A copy, because a successful read removes the frame from the buffer.
        std::string buffer = c.wire;
        auto frame = Wire::next(buffer);
        ASSERT_TRUE(frame.has_value()) << c.name;
        EXPECT_EQ(*frame, c.expected) << c.name;
        EXPECT_TRUE(buffer.empty()) << c.name;
    }
}

TEST(WebSocketWire, WaitsForWholeFramesWithoutConsuming) {
    // The frame is 308 bytes: 4 of header, 4 of key and 300 of payload. The loop goes byte by byte
    // up to 20, which covers each cut inside header and key, then in steps of 37.
    const std::string whole = clientFrame(0x81, std::string(300, 'a'));
    // Every strict prefix of a frame is "not yet", and leaves the buffer alone.
    for (std::size_t n = 0; n < whole.size(); n += (n < 20 ? 1 : 37)) {
        std::string buffer = whole.substr(0, n);
        EXPECT_EQ(Wire::next(buffer), std::nullopt) << n;
        EXPECT_EQ(buffer, whole.substr(0, n)) << n;
    }
    // Two leading bytes and seven of the eight length bytes; the missing one is the one that holds
    // the 5.
    std::string nine = header64(5).substr(0, 9);
    EXPECT_EQ(Wire::next(nine), std::nullopt);  // the length is read only once all of it is there
}

TEST(WebSocketWire, TwoFramesInOneBufferComeOutOneAtATime) {
    const std::string first = clientFrame(0x81, "one");
    const std::string second = clientFrame(0x89, "two");
    std::string buffer = first + second;
    EXPECT_EQ(Wire::next(buffer), Frame(true, Opcode::text, "one"));
    EXPECT_EQ(buffer, second);
    EXPECT_EQ(Wire::next(buffer), Frame(true, Opcode::ping, "two"));
    EXPECT_TRUE(buffer.empty());

    std::size_t consumed = 0;
    const std::string both = first + second;
    // This overload works on a view, so it cannot remove anything. It reports the frame's size
    // instead, here 2 + 4 + 3 = 9 bytes, and the caller advances.
    EXPECT_EQ(Wire::next(std::string_view(both), consumed), Frame(true, Opcode::text, "one"));
    EXPECT_EQ(consumed, first.size());
}

// Many small frames that arrived at once are taken off by moving an offset: the pending
// bytes stay where they are until no whole frame is left, and only then move, once.
TEST(WebSocketWire, AReceiveBufferDrainsFramesWithoutMovingTheRest) {
    constexpr int count = 40000;
    std::string stream;
    for (int i = 0; i < count; ++i) stream += clientFrame(0x82, std::to_string(i));
    // Five of the frame's 13 bytes, which cuts it inside the masking key.
    const std::string tail = clientFrame(0x81, "partial").substr(0, 5);
    Wire::ReceiveBuffer buffer;
    buffer.append(stream + tail);
    // Taken after the append, since appending may move the storage.
    const char* const start = buffer.pending().data();
    std::size_t taken = 0;
    for (int i = 0; i < count; ++i) {
        const auto frame = buffer.next();
        ASSERT_EQ(frame, Frame(true, Opcode::binary, std::to_string(i)));
        // Two header bytes and four key bytes; the payloads have at most five digits, so no
        // extended length occurs. Frame 0 takes 7 bytes.
        taken += 6 + frame->payload.size();
        // Comparing addresses, not contents, proves that nothing was copied. An ASSERT keeps one
        // failure from being reported thousands of times.
        ASSERT_EQ(buffer.pending().data(), start + taken) << "frame " << i;
    }
    // From this call on the tail may have moved, so only its content is compared below.
    EXPECT_EQ(buffer.next(), std::nullopt);
    EXPECT_EQ(buffer.pending(), tail);
    buffer.append(clientFrame(0x81, "partial").substr(5));
    EXPECT_EQ(buffer.next(), Frame(true, Opcode::text, "partial"));
    EXPECT_EQ(buffer.next(), std::nullopt);
    EXPECT_TRUE(buffer.pending().empty());

    // Failures leave the pending bytes as they were, like the string form.
    buffer.append(bytes({0x83, 0x85}));
    EXPECT_THROW(buffer.next(), ParseError);
    EXPECT_EQ(buffer.pending(), bytes({0x83, 0x85}));
}

TEST(WebSocketWire, RefusesBadFramesInTheDocumentedOrder) {
    using Code = ParseError::Code;
    EXPECT_EQ(failure(bytes({0x83, 0x85})), Code::badOpcode);
    EXPECT_EQ(failure(bytes({0x83, 0x05})), Code::badOpcode);  // opcode is checked before the mask bit
    EXPECT_EQ(failure(bytes({0x8B, 0x80})), Code::badOpcode);
    // A reserved bit means an extension, and none is ever agreed: the host fails the
    // connection (1002). Checked after the opcode and before the mask bit.
    for (int bit : {0x40, 0x20, 0x10, 0x70})
        EXPECT_EQ(failure(clientFrame(static_cast<std::uint8_t>(0x81 | bit), "hello")), Code::reservedBits) << bit;
    // A reserved bit and a missing mask together: the reserved bit is reported. The next line
    // pairs one with an unknown opcode, which takes precedence.
    EXPECT_EQ(failure(bytes({0xC1, 0x05})), Code::reservedBits);
    EXPECT_EQ(failure(bytes({0xC3, 0x85})), Code::badOpcode);
    EXPECT_EQ(failure(bytes({0x81, 0x05, 'h', 'e', 'l', 'l', 'o'})), Code::unmasked);
    // One byte over the bound of 1048576. The header alone is enough for the refusal, so an
    // oversized payload never has to be collected first.
    EXPECT_EQ(failure(header64(1048577)), Code::tooLarge);
    // Read as a signed number this would be negative and pass a check for being too large.
    EXPECT_EQ(failure(header64(0x8000000000000000ULL)), Code::tooLarge);  // compared unsigned
    EXPECT_EQ(failure(header64(~0ULL)), Code::tooLarge);

    // Exactly the bound is accepted once the whole frame is there.
    std::string buffer = header64(1048576) + bytes({0, 0, 0, 0});
    // The length is acceptable, so the answer is "not yet" instead of an error.
    EXPECT_EQ(Wire::next(buffer), std::nullopt);
    buffer += std::string(1048576, 'z');
    auto frame = Wire::next(buffer);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload.size(), 1048576u);
    EXPECT_TRUE(buffer.empty());
}

TEST(WebSocketWire, EncodesWithTheShortestLengthForm) {
    struct Case {
        std::size_t length;
        std::size_t header;
    };
    // Lengths on both sides of each switch: up to 125 the length fits the second byte, up to 65535
    // it takes two more, beyond that eight more.
    for (auto c : std::vector<Case>{{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}}) {
        const std::string payload(c.length, 'b');
        const std::string wire = Wire::encode(Frame(true, Opcode::binary, payload));
        EXPECT_EQ(wire.size(), c.header + c.length) << c.length;
        // The payload must appear unchanged behind the header, as frames from the server are not
        // masked.
        EXPECT_EQ(wire.substr(c.header), payload) << c.length;
    }
    // The first 0x7E is the marker for the two-byte form, the second is the length 126 itself.
    EXPECT_EQ(Wire::encode(Frame(true, Opcode::binary, std::string(126, 'b'))).substr(0, 4), bytes({0x82, 0x7E, 0x00, 0x7E}));
    EXPECT_EQ(Wire::encode(Frame(true, Opcode::binary, std::string(65536, 'b'))).substr(0, 10),
              bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Wire::encode(Frame(false, Opcode::continuation, "x")), bytes({0x00, 0x01, 'x'}));
    EXPECT_EQ(Wire::text(""), bytes({0x81, 0x00}));
    // Lengths count UTF-8 bytes, not characters.
    EXPECT_EQ(Wire::text("é"), bytes({0x81, 0x02, 0xC3, 0xA9}));
    EXPECT_EQ(Wire::close(1000, ""), bytes({0x88, 0x02, 0x03, 0xE8}));
    // The body is the code, high byte first (1009 is 0x03F1), then the reason: 2 + 3 = 5 bytes.
    EXPECT_EQ(Wire::close(1009, "big"), bytes({0x88, 0x05, 0x03, 0xF1, 'b', 'i', 'g'}));
    // Codes that may not travel on the wire give a close frame without a body.
    for (std::uint16_t code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535})
        EXPECT_EQ(Wire::close(code, "why"), bytes({0x88, 0x00})) << code;
    // Two header bytes and the two-byte code.
    for (std::uint16_t code : {1000, 1003, 1007, 1011, 1014, 3000, 4999})
        EXPECT_EQ(Wire::close(code, "").size(), 4u) << code;
    // A control frame holds 125 bytes at most: the reason is cut to 123, never inside a
    // character ("\u00e9" is two bytes, "\U0001F600" four).
    const auto reasonOf = [](const std::string& frame) { return frame.substr(4); };
    EXPECT_EQ(reasonOf(Wire::close(1000, std::string(200, 'a'))), std::string(123, 'a'));
    // 122 + 2 = 124 bytes is one too many, so the whole é goes and 122 remain. With 121 before it,
    // the total is exactly 123 and it stays.
    EXPECT_EQ(reasonOf(Wire::close(1000, std::string(122, 'a') + "\u00e9")), std::string(122, 'a'));
    EXPECT_EQ(reasonOf(Wire::close(1000, std::string(121, 'a') + "\u00e9")), std::string(121, 'a') + "\u00e9");
    EXPECT_EQ(reasonOf(Wire::close(1000, std::string(120, 'a') + "\U0001F600")), std::string(120, 'a'));
    EXPECT_EQ(reasonOf(Wire::close(1000, std::string(119, 'a') + "\U0001F600")), std::string(119, 'a') + "\U0001F600");
    // The largest close frame: 2 header bytes, 2 for the code and 123 of reason.
    EXPECT_EQ(Wire::close(1000, std::string(500, 'a')).size(), 127u);
}

// A control frame is handed back at once and leaves the collected text untouched. The joined
// message takes its opcode from the first fragment and is marked final.
TEST(WebSocketAssembler, JoinsFragmentsAroundControlFrames) {
    WebSocketAssembler assembler;
    EXPECT_EQ(assembler.add(Frame(false, Opcode::text, "Hel")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(true, Opcode::ping, "p")), Frame(true, Opcode::ping, "p"));
    EXPECT_EQ(assembler.add(Frame(false, Opcode::continuation, "l")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "o")), Frame(true, Opcode::text, "Hello"));
    EXPECT_FALSE(assembler.inProgress());
    // A stray continuation, final or not, is dropped.
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "x")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(false, Opcode::continuation, "x")), std::nullopt);
    // A control frame passes whatever its fin bit says.
    EXPECT_EQ(assembler.add(Frame(false, Opcode::close, "")), Frame(false, Opcode::close, ""));
}

TEST(WebSocketAssembler, NewMessagesReplaceOrBypassOneInProgress) {
    WebSocketAssembler assembler;
    EXPECT_EQ(assembler.add(Frame(false, Opcode::text, "old")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(false, Opcode::binary, "new")), std::nullopt);  // replaces "old"
    // A complete message passes straight through without disturbing the fragments held, so the
    // next continuation still completes "new".
    EXPECT_EQ(assembler.add(Frame(true, Opcode::text, "whole")), Frame(true, Opcode::text, "whole"));
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "!")), Frame(true, Opcode::binary, "new!"));
}

TEST(WebSocketAssembler, BoundsTheAssembledMessage) {
    // The limit applies to the joined payload: 5 + 3 + 2 = 10 just fits.
    WebSocketAssembler assembler(10);
    EXPECT_EQ(assembler.add(Frame(false, Opcode::text, "12345")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(false, Opcode::continuation, "678")), std::nullopt);
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "90")), Frame(true, Opcode::text, "1234567890"));

    EXPECT_EQ(assembler.add(Frame(false, Opcode::text, "12345")), std::nullopt);
    // 5 + 6 = 11 exceeds the limit. It is checked as each fragment arrives, so the error comes
    // before any final frame.
    EXPECT_THROW(assembler.add(Frame(false, Opcode::continuation, "678901")), ParseError);
    EXPECT_FALSE(assembler.inProgress());  // the oversized message is gone
    // With the message dropped, its remaining fragments count as stray and are ignored.
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "x")), std::nullopt);

    // A first fragment is measured as well, not just the sum with later ones.
    EXPECT_THROW(assembler.add(Frame(false, Opcode::binary, std::string(11, 'b'))), ParseError);
    EXPECT_EQ(assembler.add(Frame(false, Opcode::text, "keep")), std::nullopt);
    EXPECT_THROW(assembler.add(Frame(true, Opcode::binary, std::string(11, 'b'))), ParseError);
    EXPECT_TRUE(assembler.inProgress());  // a final frame leaves the message in progress alone
    EXPECT_EQ(assembler.add(Frame(true, Opcode::continuation, "!")), Frame(true, Opcode::text, "keep!"));
    EXPECT_EQ(WebSocketAssembler().maxMessage(), WebSocketAssembler::defaultMaxMessage);
}
