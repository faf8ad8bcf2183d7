// Package file paths come from whoever made the package: a path either is refused or
// cleans to a relative path that stays inside the package folder.
#include "OrvoCore/AppPackage.hpp"
#include "OrvoCore/ExtensionPackage.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void checkRelative(const std::string& path, bool appRules) {
    if (path.empty() || path.front() == '/' || path.back() == '/') std::abort();
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) std::abort();
    if (path.find("//") != std::string::npos) std::abort();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view piece = std::string_view(path).substr(start, end - start);
        if (piece == "." || piece == "..") std::abort();
        if (appRules && (piece.front() == '.' || piece.starts_with("__"))) std::abort();
        start = end + 1;
    }
    // Joined to a folder, the path stays below it.
    std::filesystem::path joined = (std::filesystem::path("/package") / path).lexically_normal();
    if (joined.string().rfind("/package/", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto path = OrvoCore::AppPackage::safePath(text)) {
        checkRelative(*path, true);
        if (OrvoCore::AppPackage::safePath(*path) != path) std::abort();  // cleaning is stable
    }
    if (auto path = OrvoCore::ExtensionPackage::safePath(text)) {
        checkRelative(*path, false);
        if (OrvoCore::ExtensionPackage::safePath(*path) != path) std::abort();
    }
    (void)OrvoCore::ExtensionPackage::exactVersion(text);
    if (auto slug = OrvoCore::ExtensionPackage::slug(text)) {
        for (char c : *slug) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) std::abort();
        }
    }
    return 0;
}
