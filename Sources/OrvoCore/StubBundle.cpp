#include "OrvoCore/StubBundle.hpp"

#include "Platform/Random.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

#include <unicode/uchar.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;
namespace Plist = Platform::PropertyList;

namespace OrvoCore::StubBundle {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Inside `root` or `root` itself, comparing whole path components.
bool within(const std::string& path, const std::string& root) {
    if (path == root) return true;
    if (root == "/") return startsWith(path, "/");
    return path.size() > root.size() && startsWith(path, root) && path[root.size()] == '/';
}

std::string withoutTrailingSlash(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Does the link's text, read from the link's own folder `linkFolder` (relative to the
// copied root), stay inside the root on the way?
bool staysInside(const fs::path& linkFolder, const fs::path& target) {
    if (target.empty() || target.is_absolute()) return false;
    fs::path resolved = (linkFolder / target).lexically_normal();
    for (const auto& part : resolved) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------- FileManager

void FileManager::createDirectories(const fs::path& folder) { fs::create_directories(folder); }

fs::path FileManager::makeStagingFolder(const fs::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string id = Platform::Random::uuid();
        fs::path candidate = folder / (".orvo-bundle-" + id.substr(0, 8) + id.substr(9, 4));
        // mkdir applies the umask, so the finished bundle gets the usual folder mode.
        if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
        if (errno != EEXIST) fail("cannot create a folder", candidate, errno);
    }
    fail("cannot create a folder", folder, EEXIST);
}

void FileManager::writeFile(const fs::path& file, std::string_view bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write the file", file, errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            fail("cannot write the file", file, error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) fail("cannot write the file", file, errno);
}

void FileManager::copyFile(const fs::path& from, const fs::path& to) { fs::copy_file(from, to); }

void FileManager::setPermissions(const fs::path& file, fs::perms permissions) {
    fs::permissions(file, permissions, fs::perm_options::replace);
}

void FileManager::copyFolder(const fs::path& from, const fs::path& to) {
    const fs::path source = from.lexically_normal();
    const std::string realRoot = fs::canonical(source).string();
    fs::create_directory(to, source);
    // The iterator never descends through a link to a folder.
    for (fs::recursive_directory_iterator it(source), end; it != end; ++it) {
        const fs::path relative = it->path().lexically_relative(source);
        const fs::path target = to / relative;
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) {
            fs::create_directory(target, it->path());
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target);
        } else if (fs::is_symlink(status)) {
            fs::path linkTarget = fs::read_symlink(it->path());
            std::error_code error;
            fs::path real = fs::canonical(it->path(), error);
            // Kept only when it points, by its text and on disk, to something inside.
            if (!error && staysInside(relative.parent_path(), linkTarget) && within(real.string(), realRoot)) {
                fs::create_symlink(linkTarget, target);
            }
        }
        // Sockets, pipes and devices are not part of an app.
    }
}

bool FileManager::moveIfFree(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail("cannot move the bundle into place", to, errno);
    // A file system without no-replace renames: test, then rename.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return false;
    if (errno != ENOENT) fail("cannot move the bundle into place", to, errno);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Taken in the meantime: a non-empty folder or an item of another kind.
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR || errno == EISDIR) return false;
        fail("cannot move the bundle into place", to, errno);
    }
    return true;
}

void FileManager::removeAll(const fs::path& folder) noexcept {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

FileManager& defaultFileManager() {
    static FileManager manager;
    return manager;
}

// ------------------------------------------------------------------------------ Info.plist

Plist::Dictionary infoPlist(const AppRecord& record, std::string_view hostPath) {
    const std::string bundleID = record.bundleID();
    const std::string scheme = record.urlScheme();
    // A site names itself: a character that XML cannot carry is shown as U+FFFD here
    // (the record keeps the name as given) rather than making the app impossible to install.
    const std::string name = Plist::carriable(record.name);
    Plist::Dictionary urlType{
        {"CFBundleURLName", bundleID},
        {"CFBundleURLSchemes", Plist::Array{Plist::Value(scheme)}},
    };
    return Plist::Dictionary{
        {"CFBundleIdentifier", bundleID},
        {"CFBundleName", name},
        {"CFBundleDisplayName", name},
        {"CFBundleExecutable", "stub"},
        {"CFBundleIconFile", "AppIcon"},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleShortVersionString", "1.0"},
        {"CFBundleVersion", "1"},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"LSMinimumSystemVersion", "14.0"},
        {"NSHighResolutionCapable", true},
        {"NSPrincipalClass", "NSApplication"},
        {"CFBundleURLTypes", Plist::Array{Plist::Value(std::move(urlType))}},
        {"NSCameraUsageDescription", name + " asked to use the camera."},
        {"NSMicrophoneUsageDescription", name + " asked to use the microphone."},
        {"OrvoHostPath", std::string(hostPath)},
        {"OrvoHostBundleID", std::string(AppRecord::hostBundleID)},
        {"OrvoAppID", record.id},
    };
}

// ---------------------------------------------------------------------------------- create

fs::path create(const AppRecord& record, std::string_view recordJSON, std::string_view hostPath,
                const fs::path& stubExecutable, const std::optional<std::string>& iconBytes,
                const std::optional<fs::path>& packagedFolder, const fs::path& destination,
                FileManager& fileManager) {
    fileManager.createDirectories(destination);
    const std::string name = fileName(record.name);

    const fs::path staging = fileManager.makeStagingFolder(destination);
    try {
        const fs::path contents = staging / "Contents";
        const fs::path resources = contents / "Resources";
        fileManager.createDirectories(contents / "MacOS");
        fileManager.createDirectories(resources);
        fileManager.writeFile(contents / "Info.plist", Plist::write(Plist::Value(infoPlist(record, hostPath))));
        const fs::path stub = contents / "MacOS" / "stub";
        fileManager.copyFile(stubExecutable, stub);
        fileManager.setPermissions(stub, static_cast<fs::perms>(0755));
        fileManager.writeFile(resources / "app.json", recordJSON);
        if (iconBytes) fileManager.writeFile(resources / "AppIcon.icns", *iconBytes);
        if (packagedFolder) fileManager.copyFolder(*packagedFolder, resources / "app");

        // The first free name wins; the rename itself is the test, so two writers never
        // take the same name.
        fs::path bundle = destination / (name + ".app");
        for (unsigned long number = 2; !fileManager.moveIfFree(staging, bundle); ++number) {
            bundle = destination / (name + " " + std::to_string(number) + ".app");
        }
        return bundle;
    } catch (...) {
        fileManager.removeAll(staging);
        throw;
    }
}

// -------------------------------------------------------------------------------- fileName

std::string fileName(std::string_view text) {
    // 1. Characters a file name cannot or should not hold become spaces.
    std::u32string scalars = Platform::Text::scalars(text);
    for (char32_t& c : scalars) {
        auto type = u_charType(static_cast<UChar32>(c));
        if (c == U'/' || c == U':' || c == U'\\' || c == 0 || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
            Platform::Text::isNewline(c)) {
            c = U' ';
        }
    }
    // 2. Blanks at both ends.
    std::string name = Platform::Text::trimmingWhitespace(Platform::Text::fromScalars(scalars));
    // 3. Leading dots (a dot carrying a combining mark is another character).
    std::size_t dots = 0;
    for (const std::string& character : Platform::Text::characters(name)) {
        if (character != ".") break;
        ++dots;
    }
    if (dots > 0) name = Platform::Text::dropFirst(name, dots);
    // 4. At most 80 characters.
    if (Platform::Text::characterCount(name) > 80) {
        name = Platform::Text::trimmingWhitespace(Platform::Text::prefix(name, 80));
        // The new trim can bare dots again; "." and ".." name folders, not files.
        if (name == "." || name == "..") name.clear();
    }
    // 5. Never empty.
    if (name.empty()) return "Web App";
    return name;
}

// --------------------------------------------------------------------------- packagedFile

std::optional<fs::path> packagedFile(const fs::path& root, std::string_view requestPath) {
    std::string path = Platform::percentDecode(requestPath).value_or(std::string(requestPath));
    // A NUL would cut the name short in every system call.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    if (path.empty() || path.back() == '/') path += "index.html";

    // Lexically: the root standardised, the path appended as a relative path (a leading
    // "/" does not make it absolute), standardised the same way.
    std::error_code error;
    fs::path absoluteRoot = fs::absolute(root, error);
    if (error) return std::nullopt;
    std::string base = withoutTrailingSlash(absoluteRoot.lexically_normal().string());
    fs::path file = fs::path(base + "/" + path).lexically_normal();
    std::string fileText = withoutTrailingSlash(file.string());
    if (!within(fileText, base)) return std::nullopt;

    // On disk: follow the path from the real root one component at a time, resolving
    // every symbolic link on the way, so a link inside the folder cannot hand out a file
    // from elsewhere. A link that does not resolve (dangling, looping) is refused too:
    // what it would name could appear later.
    const fs::path realBase = fs::weakly_canonical(base, error);
    if (error) return std::nullopt;
    fs::path real = realBase;
    std::string_view rest = std::string_view(fileText).substr(base.size());
    while (!rest.empty()) {
        if (rest.front() == '/') {
            rest.remove_prefix(1);
            continue;
        }
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        fs::path next = real / std::string(part);
        struct stat info;
        if (::lstat(next.c_str(), &info) != 0) {
            // Nothing there: no link further down either.
            real = (next / std::string(rest.empty() ? std::string_view() : rest.substr(1))).lexically_normal();
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            next = fs::canonical(next, error);
            if (error) return std::nullopt;
        }
        real = std::move(next);
    }
    if (!within(withoutTrailingSlash(real.string()), withoutTrailingSlash(realBase.string()))) return std::nullopt;
    return fs::path(fileText);
}

}  // namespace OrvoCore::StubBundle
