#pragma once
// Where a download is written: the user's downloads folder, under the suggested name made
// safe as a file name, with " 2", " 3", ... before the extension while the name is taken.
#include "OrvoRuntime/Platform.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime::DownloadNames {

// The name to try at this attempt (1 for the first): the suggested name cleaned as a
// file name, then "name 2.ext", "name 3.ext", ... (the extension is what follows the last
// "."; a name ending in "." has none), cut by whole characters to the file system's 255
// bytes where needed.
std::string candidate(std::string_view suggested, unsigned long attempt);

// Creates the first free candidate in `folder` (made when missing) as an empty file, so
// that no other download, of this or another process, takes the same name meanwhile; a
// link or folder already at a name counts as taken and is never followed. Absent when
// no file could be created.
std::optional<std::filesystem::path> reserve(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace OrvoRuntime::DownloadNames

namespace OrvoRuntime {

// The main web view's downloads: each gets a reserved file in the downloads folder, and
// one that fails before anything was written gives its name back.
class Downloads {
public:
    explicit Downloads(RuntimePlatform& platform) : platform_(platform) {}
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Reserves the file for the download; absent when none could be made.
    std::optional<std::filesystem::path> reserve(const Download& download, const std::string& suggestedName);
    void finished(const Download& download);
    void failed(const Download& download);

    // The files reserved for downloads under way.
    const std::map<const Download*, std::filesystem::path>& underWay() const { return files_; }

private:
    RuntimePlatform& platform_;
    std::map<const Download*, std::filesystem::path> files_;
};

}  // namespace OrvoRuntime
