#pragma once
// File operations with the guarantees the registry and bundles need.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Files {

// Replaces the file atomically: a temporary file in the same folder (a short random dot
// name that no listing shows, so any name the file system takes can be written),
// written, flushed to disk and renamed over the target. The file
// gets `mode`. Throws std::filesystem::filesystem_error on failure and leaves the
// old file as it was.
void writeAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);

// Reads a whole file; absent when it cannot be read or is larger than maxBytes.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = static_cast<std::size_t>(-1));

// A new empty folder under the system's temporary folder (for tests and staging).
std::filesystem::path makeTemporaryFolder(std::string_view prefix = "orvo");

// The user's home folder ($HOME, else the password database).
std::filesystem::path homeFolder();

}  // namespace Platform::Files
