#pragma once
// Message digests, as the wire formats need them: SHA-1 (WebSocket handshakes), SHA-256
// (proof keys, content hashes). Base64 is in Platform/Base64.hpp.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::Digest {

// Both throw std::runtime_error when the system's cryptography library cannot be loaded
// or fails.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Lower-case hexadecimal of any bytes.
std::string hex(const std::uint8_t* bytes, std::size_t count);
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    return hex(bytes.data(), N);
}

}  // namespace Platform::Digest
