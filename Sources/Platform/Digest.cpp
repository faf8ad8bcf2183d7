#include "Platform/Digest.hpp"

#include "Platform/Crypto.hpp"

#include <stdexcept>

namespace Platform::Digest {

namespace {

// The digest of the bytes by one of the library's one-shot functions (which give
// nullptr when they fail); a digest that cannot be made is never made up.
template <std::size_t N, typename OneShot>
std::array<std::uint8_t, N> digestWith(OneShot Crypto::Functions::*function, std::string_view bytes,
                                       const char* name) {
    std::array<std::uint8_t, N> out{};
    const Crypto::Functions* crypto = Crypto::library();
    if (!crypto || !(crypto->*function)(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                        out.data()))
        throw std::runtime_error(std::string(name) + " is not available");
    return out;
}

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    return digestWith<20>(&Crypto::Functions::sha1, bytes, "SHA-1");
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    return digestWith<32>(&Crypto::Functions::sha256, bytes, "SHA-256");
}

std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace Platform::Digest
