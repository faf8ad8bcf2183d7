#pragma once
// File operations with the guarantees the registry and bundles need.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Platform::Files {

// Replaces the file atomically: a temporary file in the same folder (a short random dot
// name that no listing shows, so any name the file system takes can be written),
// written, flushed to disk and renamed over the target. The file
// gets `mode`. Throws std::filesystem::filesystem_error on failure and leaves the
// old file as it was.
void writeAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);

// Whether the last component of a path to read may be a symbolic link.
enum class FinalLink { follow, refuse };

// Reads a whole regular file of at most maxBytes bytes. The file is opened without
// blocking and checked on the open descriptor, so a pipe, a socket, a device or a link
// to one is refused at once, never waited on or read without end. Absent when the file
// cannot be read; `why`, when given, then holds the reason: the system's error, EISDIR
// for a folder, EINVAL for anything else that is not a regular file, EFBIG for a file
// over the limit.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = static_cast<std::size_t>(-1),
                                std::error_code* why = nullptr, FinalLink link = FinalLink::follow);

// A new empty folder under the system's temporary folder (for tests and staging).
std::filesystem::path makeTemporaryFolder(std::string_view prefix = "orvo");

// The user's home folder ($HOME, else the password database).
std::filesystem::path homeFolder();

}  // namespace Platform::Files
