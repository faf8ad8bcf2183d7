/*
 * Cuts path text into components without touching the disk or copying characters: the results are
 * views, so the caller's text must outlive them. A package path is split only after it has passed
 * its checks.
 */
#include "Platform/FilePath.hpp"

#include "Platform/Text.hpp"

namespace Platform::FilePath {

std::string_view lastComponent(std::string_view path) {
    // For "/a/b/" end is 3, which trims the path to "/a/b"; npos means empty or slashes alone.
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? path : std::string_view("/");
    path = path.substr(0, end + 1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension(std::string_view path) {
    const std::string_view name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // An empty span comes from a leading, doubled or trailing slash: "a//b/" gives a and b.
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<std::vector<std::string_view>> relativePieces(std::string_view path, std::size_t maxCharacters) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return std::nullopt;
    // Tested before the count, which then runs on well-formed text only.
    if (!Text::isValidUtf8(path)) return std::nullopt;
    if (Text::characterCount(path) > maxCharacters) return std::nullopt;
    return pieces(path);
}

}  // namespace Platform::FilePath
