#pragma once
// The application bundle the running program belongs to: the folder that holds
// "Contents/MacOS/<program>".
#include <filesystem>
#include <optional>

namespace OrvoRuntime::MainBundle {

// The bundle folder of a program at this path; absent when the program does not lie
// in a "Contents/MacOS" folder.
std::optional<std::filesystem::path> folderOf(const std::filesystem::path& program);
// The bundle of the running program (/proc/self/exe).
std::optional<std::filesystem::path> folder();
// Its "Contents/Resources" folder.
std::optional<std::filesystem::path> resourcesFolder();

}  // namespace OrvoRuntime::MainBundle
