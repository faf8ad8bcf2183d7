#include "OrvoRuntime/OpenPolicy.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <array>

namespace OrvoRuntime::OpenPolicy {

namespace {

// Schemes whose handlers open local files or folders, browse or mount file systems, or
// start programs with the address as their input.
constexpr std::array<std::string_view, 38> neverOpened{
    // local files and the desktop's own file-system views
    "file", "resource", "admin", "trash", "recent", "computer", "network", "burn", "archive", "x-nautilus-desktop",
    "x-nautilus-search",
    // file systems the file manager mounts
    "smb", "sftp", "ftp", "ftps", "dav", "davs", "afp", "nfs", "mtp", "gphoto2", "afc", "google-drive",
    // remote shells and desktops, started in a program
    "ssh", "telnet", "rlogin", "vnc", "rdp",
    // manual and help pages, which read local files
    "man", "info", "help", "ghelp", "x-man-page",
    // scripts and settings of the system, editors that open a path
    "applescript", "x-apple.systempreferences", "vscode", "vscode-insiders", "jar"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool allowsScheme(std::string_view scheme) {
    const std::string lower = Platform::Text::asciiLowercased(scheme);
    return !lower.empty() && std::find(neverOpened.begin(), neverOpened.end(), lower) == neverOpened.end();
}

std::optional<std::string> schemeToOpen(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = address.substr(0, colon);
    if (!isAsciiLetter(scheme.front())) return std::nullopt;
    for (char c : scheme)
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    if (!allowsScheme(scheme)) return std::nullopt;
    return Platform::Text::asciiLowercased(scheme);
}

}  // namespace OrvoRuntime::OpenPolicy
