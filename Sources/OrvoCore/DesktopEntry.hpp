#pragma once
// The desktop entry of an installed web app: the ".desktop" file through which Linux
// desktops find the app's stub and hand it the addresses of its own URL scheme
// ("x-scheme-handler/orvo-<id>"). Opening such an address starts the stub with the
// address as its argument; a stub started while the app runs passes the address on to the
// running instance (one instance per application id on the session bus).
#include "OrvoCore/Export.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::DesktopEntry {

// The application's identity on the desktop (its desktop entry's name and its name on the
// session bus) for a bundle identifier: its dot-separated elements with every character
// other than ASCII letters, digits, "_" and "-" made "_", and "_" put before an element
// that is empty or starts with a digit. Absent when fewer than two elements remain or the
// result is longer than 255 bytes.
std::optional<std::string> applicationId(std::string_view bundleIdentifier);

struct Entry {
    // The desktop entry's id without ".desktop": the application id of the bundle
    // identifier (applicationId).
    std::string applicationId;
    std::string name;
    // The program the desktop starts (the stub inside the bundle).
    std::filesystem::path executable;
    // URL schemes the app handles.
    std::vector<std::string> schemes;
    // The bundle the entry belongs to (written into the entry, for clean-up).
    std::filesystem::path bundle;
};

// The entry of a stub bundle, from its "Contents/Info.plist" (CFBundleIdentifier,
// CFBundleName, the schemes of CFBundleURLTypes) and its "Contents/MacOS/stub". Absent when
// the bundle has no readable Info.plist or no usable identifier.
std::optional<Entry> forBundle(const std::filesystem::path& bundle);

// The file's text. Values are escaped for the format (a name cannot add keys or lines;
// the program path is quoted as one argument); a scheme that is not a plain URL scheme
// (a letter, then letters, digits, "+", "-" and ".") is left out. Absent when the
// application id is not a valid desktop-entry id or a path holds a control character.
std::optional<std::string> text(const Entry& entry);

// Where the user's desktop entries live: "applications" in XDG_DATA_HOME (an absolute
// path), else in "~/.local/share".
std::filesystem::path applicationsFolder();

// The entry's file in a folder: "<applicationId>.desktop".
std::filesystem::path fileIn(const std::filesystem::path& folder, const std::string& applicationId);

// Writes (atomically replaces) the entry's file in the folder, making the folder when
// needed, and lists it for its schemes in the folder's "mimeinfo.cache" (the index that
// GIO and xdg-open look schemes up in; other lines of the index stay). The written path,
// or absent when the entry cannot be written. A program whose path holds "%" (which GIO
// cannot start from an entry) is started through a link in the folder's ".orvo-launchers".
std::optional<std::filesystem::path> install(const Entry& entry, const std::filesystem::path& folder);

// Removes the entry's file from the folder, and from the folder's index, when it belongs
// to this bundle (and its link, if any). True when a file was removed.
bool remove(const std::string& applicationId, const std::filesystem::path& bundle, const std::filesystem::path& folder);

}  // namespace OrvoCore::DesktopEntry

ORVO_EXPORT_END
