#pragma once
// Base64, the one copy in the project: the standard alphabet ("+/") with "=" padding, the
// URL-safe alphabet ("-_") without it, and two ways of reading. Needs nothing but the
// standard library, so small programs (the stub launcher's property-list reader) can
// build it in on its own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform::Base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
std::string encode(std::span<const std::uint8_t> bytes);
// URL-safe alphabet without padding.
std::string encodeURL(std::string_view bytes);
std::string encodeURL(std::span<const std::uint8_t> bytes);

// Strict reading, for wire formats: the standard alphabet with correct padding and no
// white space, or the URL-safe alphabet with or without padding. Absent for anything
// else, including non-zero bits left over in the last character (one text, one value).
std::optional<std::string> decode(std::string_view text);
std::optional<std::string> decodeURL(std::string_view text);

// Lenient reading of the standard alphabet, for files people edit (property-list <data>):
// spaces, tabs and line breaks anywhere are skipped, padding may be left out (at most two
// "=", and nothing but white space after them), and bits left over in the last character
// are dropped. Absent for any other character.
std::optional<std::string> decodeLenient(std::string_view text);

}  // namespace Platform::Base64
