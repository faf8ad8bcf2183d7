/*
 * Maps file endings to MIME types by binary search in a constant table whose order is checked at
 * compile time. A caller with a file name first takes its ending with extensionOf and passes that
 * to forExtension. Both return views without allocating for the result: types point at string
 * literals, while endings point into the caller's own text and last only as long as it does.
 */
#include "OrvoRuntime/MimeTypes.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace OrvoRuntime::MimeTypes {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by ending, for binary search.
constexpr std::array table{
    Entry{"aac", "audio/aac"},
    Entry{"avif", "image/avif"},
    Entry{"bmp", "image/bmp"},
    Entry{"css", "text/css"},
    Entry{"csv", "text/csv"},
    Entry{"gif", "image/gif"},
    Entry{"heic", "image/heic"},
    Entry{"htm", "text/html"},
    Entry{"html", "text/html"},
    Entry{"ico", "image/vnd.microsoft.icon"},
    Entry{"jpeg", "image/jpeg"},
    Entry{"jpg", "image/jpeg"},
    Entry{"js", "text/javascript"},
    Entry{"json", "application/json"},
    Entry{"m4a", "audio/mp4"},
    Entry{"md", "text/markdown"},
    Entry{"mjs", "text/javascript"},
    Entry{"mov", "video/quicktime"},
    Entry{"mp3", "audio/mpeg"},
    Entry{"mp4", "video/mp4"},
    Entry{"oga", "audio/ogg"},
    Entry{"ogg", "audio/ogg"},
    Entry{"ogv", "video/ogg"},
    Entry{"otf", "font/otf"},
    Entry{"pdf", "application/pdf"},
    Entry{"png", "image/png"},
    Entry{"svg", "image/svg+xml"},
    Entry{"tif", "image/tiff"},
    Entry{"tiff", "image/tiff"},
    Entry{"ttf", "font/ttf"},
    Entry{"txt", "text/plain"},
    Entry{"wasm", "application/wasm"},
    Entry{"wav", "audio/wav"},
    Entry{"weba", "audio/webm"},
    Entry{"webm", "video/webm"},
    Entry{"webmanifest", "application/manifest+json"},
    Entry{"webp", "image/webp"},
    Entry{"woff", "font/woff"},
    Entry{"woff2", "font/woff2"},
    Entry{"xhtml", "application/xhtml+xml"},
    Entry{"xml", "application/xml"},
    Entry{"zip", "application/zip"},
};

// The strict comparison rejects duplicate endings as well as misplaced ones, so a bad new entry
// stops the build.
constexpr bool sorted() {
    for (std::size_t i = 1; i < table.size(); ++i)
        if (!(table[i - 1].first < table[i].first)) return false;
    return true;
}
static_assert(sorted(), "the table must stay sorted");

}  // namespace

std::string_view forExtension(std::string_view extension) {
    // The longest ending in the table has 11 characters, so the length limit loses no match and
    // keeps long input from being copied.
    if (extension.empty() || extension.size() > 16) return fallback;
    std::string lower(extension);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto it = std::lower_bound(table.begin(), table.end(), std::string_view(lower),
                                     [](const Entry& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first entry not below the key, which need not be equal: "jpe" lands on
    // "jpeg" and must still get the fallback.
    if (it == table.end() || it->first != lower) return fallback;
    return it->second;
}

std::string_view extensionOf(std::string_view fileName) {
    const auto slash = fileName.rfind('/');
    // Folders go first, so a dot in one is not taken for an ending: "a.b/c" has none, while
    // "a/b.tar.gz" gives "gz".
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) return {};
    return fileName.substr(dot + 1);
}

}  // namespace OrvoRuntime::MimeTypes
