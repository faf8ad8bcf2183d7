#pragma once
// The application bundle of one installed web app ("Name.app", whose executable is a
// copy of the stub launcher), safe file names, and the mapping of packaged-file
// requests to files inside an app's folder.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/PropertyList.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore::StubBundle {

// Places inside the host application bundle.
inline constexpr std::string_view runtimeRelativePath = "Contents/Frameworks/libOrvoRuntime.dylib";
inline constexpr std::string_view stubRelativePath = "Contents/Resources/OrvoStub";

// The file operations `create` uses. Each throws std::filesystem::filesystem_error;
// tests override one to make a step fail.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Creates the folder and its missing parents; an existing folder is no error.
    virtual void createDirectories(const std::filesystem::path& folder);
    // A new, empty, hidden folder inside `folder` (normal permissions) to build in.
    virtual std::filesystem::path makeStagingFolder(const std::filesystem::path& folder);
    // Writes a new file (not atomically).
    virtual void writeFile(const std::filesystem::path& file, std::string_view bytes);
    virtual void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual void setPermissions(const std::filesystem::path& file, std::filesystem::perms permissions);
    // Copies a folder with its contents. Symbolic links are never followed: a relative
    // link that stays inside the folder is copied as a link, any other link is left out,
    // and so are sockets, pipes and devices.
    virtual void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);
    // Renames `from` to `to` unless an item of any kind (a dangling link too) is at `to`;
    // false when one is. Never replaces anything.
    virtual bool moveIfFree(const std::filesystem::path& from, const std::filesystem::path& to);
    // Deletes a folder with its contents; failures are ignored.
    virtual void removeAll(const std::filesystem::path& folder) noexcept;
};

// The file manager on the real file system.
FileManager& defaultFileManager();

// Writes the bundle for the record into `destination` (created when missing) and
// returns its path: "<fileName(name)>.app", or "<name> 2.app", "<name> 3.app", ... when
// the name is taken; an existing item is never reused or replaced. Inside "Contents":
// "Info.plist", "MacOS/stub" (a copy of `stubExecutable`, mode 0755) and in "Resources"
// "app.json" (the bytes of `recordJSON`), "AppIcon.icns" when icon bytes are given and
// the folder "app" (a copy of `packagedFolder`) when one is given.
//
// The bundle is built in a hidden folder beside its final place and renamed into place
// only when complete: a failure leaves nothing behind. Throws the error of the first
// failing step (std::filesystem::filesystem_error, or Platform::PropertyList::WriteError
// for a name that a property list cannot hold).
std::filesystem::path create(const AppRecord& record, std::string_view recordJSON, std::string_view hostPath,
                             const std::filesystem::path& stubExecutable, const std::optional<std::string>& iconBytes,
                             const std::optional<std::filesystem::path>& packagedFolder,
                             const std::filesystem::path& destination, FileManager& fileManager = defaultFileManager());

// The bundle's Info.plist entries (18 keys).
Platform::PropertyList::Dictionary infoPlist(const AppRecord& record, std::string_view hostPath);

// A non-empty text that is safe as one file name: "/", ":", "\", control, format and
// line-break characters become spaces, blanks are trimmed, leading dots removed, the
// text cut to 80 characters; "Web App" when nothing is left.
std::string fileName(std::string_view text);

// The file inside `root` that a packaged-files request path names (percent escapes
// decoded; an empty path or one ending in "/" gets "index.html"). Absent when the path
// leaves `root`, lexically or through symbolic links, or holds a NUL.
std::optional<std::filesystem::path> packagedFile(const std::filesystem::path& root, std::string_view requestPath);

}  // namespace OrvoCore::StubBundle

ORVO_EXPORT_END
