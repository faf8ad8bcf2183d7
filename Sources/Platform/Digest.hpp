#pragma once
// Message digests and Base64, as the wire formats need them: SHA-1 (WebSocket handshakes),
// SHA-256 (proof keys, content hashes), Base64 with padding and the URL-safe form without.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Digest {

std::array<std::uint8_t, 20> sha1(std::string_view bytes);
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Lower-case hexadecimal of any bytes.
std::string hex(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    return hex(bytes.data(), N);
}

// Standard alphabet ("+/") with "=" padding.
std::string base64(std::string_view bytes);
template <std::size_t N>
std::string base64(const std::array<std::uint8_t, N>& bytes) {
    return base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}
// URL-safe alphabet ("-_") without padding.
std::string base64URL(std::string_view bytes);
template <std::size_t N>
std::string base64URL(const std::array<std::uint8_t, N>& bytes) {
    return base64URL(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

// Decoding is strict: the standard alphabet with correct padding (no white space), or the
// URL-safe alphabet with or without padding. Absent for anything else, including
// non-zero bits left over in the last character.
std::optional<std::string> fromBase64(std::string_view text);
std::optional<std::string> fromBase64URL(std::string_view text);

}  // namespace Platform::Digest
