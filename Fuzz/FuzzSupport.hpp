#pragma once
// What the fuzz targets share: a scratch folder of the process's own, and the app of a
// record started on a headless platform the way its stub starts it.
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace FuzzSupport {

// A folder of this process's own below the temporary folder ("orvo-fuzz-<name>-<pid>"),
// made on the first call and removed when the process ends. A process has one: later
// calls give the same folder whatever their name.
inline const std::filesystem::path& scratchFolder(const std::string& name) {
    // Never destroyed: the removal at exit still reads it.
    static const std::filesystem::path* const folder = [&] {
        auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("orvo-fuzz-" + name + "-" + std::to_string(::getpid())));
        std::error_code ignored;
        std::filesystem::create_directories(*path, ignored);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder({}), ignored);
        });
        return path;
    }();
    return *folder;
}

// Starts the app of `record` (an app record's JSON) on a headless platform with `options`,
// its bundle's resources and its registry below `folder`. The platform lives as long as the
// process: the runtime's delegate, a static destroyed after the target's own, keeps views
// that refer to it until the very end.
inline OrvoRuntime::HeadlessPlatform& startApp(const std::filesystem::path& folder, const char* record,
                                               OrvoRuntime::HeadlessOptions options = {}) {
    std::error_code ignored;
    std::filesystem::create_directories(folder / "Resources", ignored);
    std::ofstream(folder / "Resources" / "app.json", std::ios::binary) << record;
    options.resourcesFolder = folder / "Resources";
    auto* platform = new OrvoRuntime::HeadlessPlatform(std::move(options));
    OrvoRuntime::runWebApp(*platform, OrvoCore::Registry(folder / "apps"));
    const auto& delegate = OrvoRuntime::WebAppDelegate::shared;
    if (!delegate || !delegate->webView()) std::abort();
    return *platform;
}

}  // namespace FuzzSupport
