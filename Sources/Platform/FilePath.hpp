#pragma once
// File paths as text, read the way the platform's path methods read them: the last
// component, its extension, and the pieces of a relative path inside a package.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform::FilePath {

// The last component: "/a/b/" gives "b", "/" gives "/", "" gives "".
std::string_view lastComponent(std::string_view path);

// The text after the last "." of the last component; empty when there is none, for a
// name ending in "." and for a dot-file such as ".env".
std::string_view extension(std::string_view path);

// The pieces of a path split at "/" bytes, empty pieces dropped; they point into the path.
std::vector<std::string_view> pieces(std::string_view path);

// The pieces of a relative path, split at "/" bytes with empty pieces dropped (a "/"
// followed by a combining mark is still a "/" on disk), once the path has passed the
// checks every path inside a package passes: not empty, not absolute, no "\" and no NUL,
// well-formed UTF-8, and at most maxCharacters user-perceived characters. Absent when a
// check fails. The pieces point into the path.
std::optional<std::vector<std::string_view>> relativePieces(std::string_view path, std::size_t maxCharacters);

}  // namespace Platform::FilePath
