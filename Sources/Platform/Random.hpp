#pragma once
// Secure randomness (a failure of the system generator is an error, never a
// fallback) and random UUIDs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Random {

// Throws std::runtime_error when the system generator fails.
std::vector<std::uint8_t> bytes(std::size_t count);
void fill(void* buffer, std::size_t count);
// A version 4 UUID in lower case, as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid();
// True for the 8-4-4-4-12 hexadecimal form (either case), as the platform's UUID parser reads it.
bool isUuid(std::string_view text);

}  // namespace Platform::Random
