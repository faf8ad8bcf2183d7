/*
 * Fills memory with random bytes from the Linux kernel and builds random UUIDs from them. Both
 * bytes and uuid draw through fill, so its exception reaches their callers; isUuid only inspects
 * text.
 */
#include "Platform/Random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace Platform::Random {

void fill(void* buffer, std::size_t count) {
    // The kernel's generator: nothing to set up first, so the first call costs no more
    // than the others.
    auto* p = static_cast<unsigned char*>(buffer);
    // getrandom may return fewer bytes than asked for, so the loop continues behind what has
    // arrived. An interrupted call has delivered nothing and is simply repeated.
    while (count > 0) {
        const ssize_t got = ::getrandom(p, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system's random generator failed");
        }
        p += got;
        count -= static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    if (count > 0) fill(out.data(), count);
    return out;
}

std::string uuid() {
    std::uint8_t b[16];
    fill(b, sizeof b);
    // Sets the high digit to version 4 (0xAB becomes 0x4B); the next line sets the variant bits
    // (0xFF becomes 0xBF).
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0F]);
    }
    return out;
}

// Checks the shape only; version and variant digits are not tested.
bool isUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace Platform::Random
