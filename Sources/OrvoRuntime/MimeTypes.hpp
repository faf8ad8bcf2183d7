#pragma once
// MIME types of file endings, from a table of our own so that every machine answers
// alike (desktop MIME databases differ, and some lack types pages rely on, such as
// "application/wasm").
#include <string>
#include <string_view>

namespace OrvoRuntime::MimeTypes {

inline constexpr std::string_view fallback = "application/octet-stream";

// The type for a file ending without its dot ("js"), compared without regard to ASCII
// case; `fallback` for an unknown or empty ending.
std::string_view forExtension(std::string_view extension);

// The ending of a file name: the text after its last ".", none for a name without a
// dot, one ending in "." or a dot-file (".json").
std::string_view extensionOf(std::string_view fileName);

}  // namespace OrvoRuntime::MimeTypes
