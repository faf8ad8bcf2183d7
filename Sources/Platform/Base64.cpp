/*
 * Turns bytes into Base64 text and back, for both alphabets. The encoders share one loop and
 * differ in alphabet and padding. The strict and lenient readers check characters and padding in
 * their own ways, but both feed each accepted value through take(), which keeps the bit
 * accumulator and the count of bits not yet written. The byte-span overloads view the caller's
 * memory as characters without copying it.
 */
#include "Platform/Base64.hpp"

namespace Platform::Base64 {

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view view(std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // char may be signed, so each byte goes through uint8_t first; otherwise 0xFF would widen
        // to all ones and overwrite its neighbours' bits.
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and two bytes give three, with the missing low bits zero:
    // "A" becomes "QQ==", or "QQ" without padding.
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

int valueOf(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (url ? '-' : '+')) return 62;
    if (c == (url ? '_' : '/')) return 63;
    return -1;
}

// Appends the six bits of one character; a whole byte goes out as soon as there is one.
void take(int value, std::uint32_t& accumulator, int& bits, std::string& out) {
    // Bits already written are not cleared; they move up and drop off the top of the unsigned
    // value, so only the lowest `bits` bits count. After each call 0, 2, 4 or 6 remain.
    accumulator = (accumulator << 6) | std::uint32_t(value);
    bits += 6;
    if (bits >= 8) {
        bits -= 8;
        out += char((accumulator >> bits) & 0xFF);
    }
}

std::optional<std::string> decodeStrict(std::string_view text, bool url, bool paddingRequired) {
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // At most two "=" are taken off; a third stays in the body, where valueOf() rejects it.
    const std::string_view body = text.substr(0, text.size() - padding);
    if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
    if (paddingRequired && text.size() % 4 != 0) return std::nullopt;
    const std::size_t tail = body.size() % 4;
    // A lone last character holds six bits, too few for a byte.
    if (tail == 1) return std::nullopt;
    if (padding > 0 && padding != 4 - tail) return std::nullopt;
    std::string out;
    out.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    // For "QQ" the values 16 and 16 give 0x41 with four zero bits over; "QR" leaves 0001 and is
    // refused.
    int bits = 0;
    for (char c : body) {
        const int v = valueOf(c, url);
        if (v < 0) return std::nullopt;
        take(v, accumulator, bits, out);
    }
    // The bits left over must be zero: one text, one value.
    if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string encode(std::string_view bytes) { return encode(bytes, standardAlphabet, true); }
std::string encode(std::span<const std::uint8_t> bytes) { return encode(view(bytes)); }
std::string encodeURL(std::string_view bytes) { return encode(bytes, urlAlphabet, false); }
std::string encodeURL(std::span<const std::uint8_t> bytes) { return encodeURL(view(bytes)); }

std::optional<std::string> decode(std::string_view text) { return decodeStrict(text, false, true); }
std::optional<std::string> decodeURL(std::string_view text) { return decodeStrict(text, true, false); }

std::optional<std::string> decodeLenient(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after the padding
        const int v = valueOf(c, false);
        if (v < 0) return std::nullopt;
        take(v, accumulator, bits, out);
    }
    // The count is not matched to the length: "QUI", "QUI=" and "QUI==" all read as "AB".
    if (padding > 2) return std::nullopt;
    return out;
}

}  // namespace Platform::Base64
