/*
 * Finds the application bundle from the program's own path, as /opt/Demo.app/Contents/MacOS/demo
 * gives /opt/Demo.app; each lookup passes an absent result on to its caller.
 */
#include "OrvoRuntime/MainBundle.hpp"

namespace OrvoRuntime::MainBundle {

std::optional<std::filesystem::path> folderOf(const std::filesystem::path& program) {
    if (!program.is_absolute()) return std::nullopt;
    const auto macos = program.parent_path();
    const auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    return contents.parent_path();
}

std::optional<std::filesystem::path> folder() {
    std::error_code error;
    // The error_code overload reports an unreadable link through `error` instead of throwing, so
    // failure becomes an absent bundle.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return folderOf(program);
}

std::optional<std::filesystem::path> resourcesFolder() {
    auto bundle = folder();
    if (!bundle) return std::nullopt;
    return *bundle / "Contents" / "Resources";
}

}  // namespace OrvoRuntime::MainBundle
