/*
 * Turns a list of files and a definition into a folder in two phases: checks and JSON text first,
 * in memory, then folders and files on disk. Cleaned paths sit at the same index as their files,
 * so the writing loop pairs them by position, and a map from same-name key to index serves both
 * the duplicate check and the start page lookup. Disk work goes through the FileSystem passed in,
 * and "app.json" is written last, after the files it refers to.
 */
#include "OrvoCore/AppPackage.hpp"

#include "Platform/FilePath.hpp"
#include "Platform/Files.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace OrvoCore::AppPackage {

// ----------------------------------------------------------------------------- FileSystem

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void FileSystem::createFolder(const fs::path& root, std::string_view relative) {
    fs::create_directories(root);
    // This test follows links, so the root itself may be a link to a folder; the walk below it is
    // stricter.
    if (!fs::is_directory(root)) fail("cannot create the folder", root, ENOTDIR);
    fs::path folder = root;
    for (std::string_view piece : Platform::FilePath::pieces(relative)) {
        folder /= fs::path(std::string(piece));
        // lstat describes the link itself. With stat, a link to a folder would look like a folder
        // and the walk would go on through it.
        struct stat info;
        if (::lstat(folder.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) fail("will not follow a symbolic link in the package", folder, ELOOP);
            if (!S_ISDIR(info.st_mode)) fail("cannot create the folder", folder, ENOTDIR);
            continue;
        }
        if (errno != ENOENT) fail("cannot create the folder", folder, errno);
        if (::mkdir(folder.c_str(), 0755) != 0) fail("cannot create the folder", folder, errno);
    }
}

void FileSystem::writeFile(const fs::path& root, std::string_view relative, std::string_view bytes) {
    // Replacing by renaming a new file over the name never writes through a link.
    Platform::Files::writeAtomically(root / fs::path(std::string(relative)), bytes, 0644);
}

FileSystem& defaultFileSystem() {
    static FileSystem instance;
    return instance;
}

// ------------------------------------------------------------------------------- safePath

std::optional<std::string> safePath(std::string_view path) {
    // An empty piece would break piece.front() below, so the loop depends on relativePieces
    // leaving those out. One refused piece rejects the whole path: "a/.git/x" gives nothing, not
    // "a/x".
    const auto pieces = Platform::FilePath::relativePieces(path, maxPathCharacters);
    if (!pieces) return std::nullopt;
    std::string out;
    for (std::string_view piece : *pieces) {
        if (piece.front() == '.' || piece.starts_with("__")) return std::nullopt;
        if (!out.empty()) out += '/';
        out += piece;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------------- write

namespace {

// The form in which two paths count as the same: without regard to case, and equal
// when canonically equivalent.
std::string sameNameKey(std::string_view path) { return Platform::Text::lowercased(Platform::Text::nfc(path)); }

}  // namespace

void write(const std::vector<File>& files, const Platform::Json::Value& definition, const fs::path& target,
           FileSystem& fileSystem) {
    if (files.empty()) throw Problem("an app needs at least one file");
    std::size_t total = 0;
    // Stopping at the first sum above maxBytes also keeps the total from running on towards
    // overflow. Exactly 500 files or exactly 50000000 bytes still pass.
    bool tooLarge = files.size() > maxFiles;
    for (const File& file : files) {
        if (tooLarge) break;
        total += file.data.size();
        tooLarge = total > maxBytes;
    }
    if (tooLarge) throw Problem("at most 500 files and 50 MB");

    // Every check runs before the first write, so a package refused by a check never
    // leaves half of its files over an earlier package in the same folder.
    std::vector<std::string> cleaned;
    cleaned.reserve(files.size());
    std::map<std::string, std::size_t> written;  // same-name key -> index in `cleaned`
    for (const File& file : files) {
        std::optional<std::string> path = safePath(file.path);
        if (!path || *path == "app.json") throw Problem("not a usable file path: " + file.path);
        // The stored index is where the push_back below puts this path, so the emplace has to come
        // first. "Index.html" and "index.HTML" share a key and are refused, since on a disk that
        // ignores case the second would replace the first.
        if (!written.emplace(sameNameKey(*path), cleaned.size()).second) throw Problem("listed twice: " + *path);
        cleaned.push_back(std::move(*path));
    }

    if (!definition.is_object()) throw Platform::Json::EncodeError("the definition is not a JSON object");
    std::string startPage = "index.html";
    if (const Platform::Json::Value* startURL = Platform::Json::member(definition, "start_url")) {
        if (startURL->is_string()) {
            // A "start_url" that is missing, not a string or refused by safePath ("./main.html")
            // leaves "index.html" in force.
            if (auto path = safePath(startURL->get_ref<const std::string&>())) startPage = std::move(*path);
        }
    }
    auto start = written.find(sameNameKey(startPage));
    if (start == written.end()) throw Problem("the start page " + startPage + " is not among the files");

    // The file's own spelling: the runtime looks packaged files up with case.
    Platform::Json::Value appJSON = definition;
    appJSON["start_url"] = cleaned[start->second];
    // Serialised before the first folder is made, so an EncodeError leaves the disk untouched.
    const std::string appJSONBytes = Platform::Json::writePretty(appJSON);

    fileSystem.createFolder(target, "");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = cleaned[i];
        const std::size_t slash = path.rfind('/');
        // "a/b/c.js" asks for the folder "a/b"; a path without a slash needs just the target made
        // above.
        if (slash != std::string::npos) fileSystem.createFolder(target, std::string_view(path).substr(0, slash));
        fileSystem.writeFile(target, path, files[i].data);
    }
    fileSystem.writeFile(target, "app.json", appJSONBytes);
}

}  // namespace OrvoCore::AppPackage
