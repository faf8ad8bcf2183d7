#pragma once
// The writer of packaged web apps: a list of files with relative paths plus the app's
// definition become a folder that holds every file at its cleaned path and the
// package's own definition "app.json" (a definition, not an app record), whose
// "start_url" names the start page inside the package.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::AppPackage {

// A check failed: one finished sentence, shown to the user unchanged.
struct Problem : std::exception {
    std::string description;

    explicit Problem(std::string text) : description(std::move(text)) {}
    const char* what() const noexcept override { return description.c_str(); }
    friend bool operator==(const Problem& a, const Problem& b) { return a.description == b.description; }
};

// One file of the package: its path relative to the package folder ("/" between
// folders) and its bytes.
struct File {
    std::string path;
    std::string data;
};

inline constexpr std::size_t maxFiles = 500;
inline constexpr std::size_t maxBytes = 50000000;  // all files together; the definition does not count
inline constexpr std::size_t maxPathCharacters = 300;

// The file operations `write` uses. Each throws std::filesystem::filesystem_error;
// tests override one to make a step fail.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Creates `root` (with missing parents) and then the folder `relative` inside it
    // ("" for the root itself); existing folders are fine. Below the root a symbolic
    // link is never passed through: an existing link where a folder is wanted fails.
    virtual void createFolder(const std::filesystem::path& root, std::string_view relative);
    // Writes the bytes to the file `relative` inside `root`, whose folder exists,
    // replacing a file already there (a link of that name is replaced, not followed).
    virtual void writeFile(const std::filesystem::path& root, std::string_view relative, std::string_view bytes);
};

// The real file system.
FileSystem& defaultFileSystem();

// The cleaned relative path: the pieces between "/" without empty ones, joined by "/"
// ("a//b/" gives "a/b"). Absent when nothing is left, or the path begins with "/",
// holds "\" or a NUL, is not UTF-8, has more than 300 characters, or a piece begins
// with "." (".", "..", hidden names) or "__".
std::optional<std::string> safePath(std::string_view path);

// Checks the package and writes it into `target` (created with its parents; other files
// already there stay, files of the same paths are replaced), then writes "app.json":
// the definition (a JSON object) with "start_url" set to the start page, pretty-printed
// with sorted keys.
//
// The start page is the definition's "start_url" cleaned by safePath, else "index.html";
// it must name one of the files, compared without regard to case, and "start_url" is
// written as that file's path as listed, so it names the file on a case-sensitive disk.
//
// Throws Problem, before anything is written:
//   "an app needs at least one file"
//   "at most 500 files and 50 MB"
//   "not a usable file path: <path as given>"   (also for a path that cleans to "app.json")
//   "listed twice: <cleaned path>"              (two paths equal without regard to case)
//   "the start page <start page> is not among the files"
// Passes on the file system's std::filesystem::filesystem_error unchanged, and
// Platform::Json::EncodeError (before writing) for a definition that is not an object
// or cannot be written as JSON. A file-system failure leaves what was written in place.
void write(const std::vector<File>& files, const Platform::Json::Value& definition, const std::filesystem::path& target,
           FileSystem& fileSystem = defaultFileSystem());

}  // namespace OrvoCore::AppPackage

ORVO_EXPORT_END
