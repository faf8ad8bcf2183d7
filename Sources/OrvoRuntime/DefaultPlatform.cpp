#include "OrvoRuntime/DesktopModule.hpp"
#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"
#include "Platform/SharedLibrary.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

// The process start of the library: the entry point, and the platform it runs on. It is
// the library's own file rather than the runtime layer's, as it picks the desktop platform,
// which it loads from the module beside the library.

extern "C" void orvo_runtime_main(void) { OrvoRuntime::orvoRuntimeMain(); }

namespace OrvoRuntime {

namespace {

// Set and not empty.
bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

std::unique_ptr<RuntimePlatform> makeHeadlessPlatform() {
    HeadlessOptions options;
    options.useProcessEnvironment = true;
    options.resourcesFolder = MainBundle::resourcesFolder();
    options.launchArguments = processArguments();
    // The stub takes no arguments of its own: whatever it was given are addresses to open.
    options.openURLs = options.launchArguments;
    options.downloadsFolder = Platform::Files::homeFolder() / "Downloads";
    options.autoDismissAlerts = true;
    options.playLoads = true;
    options.logToStandardError = true;
    options.startTime = Platform::Date::now();
    // A real process reads sites over the real network.
    options.fetch = nullptr;
    auto platform = std::make_unique<HeadlessPlatform>(std::move(options));
    if (const char* journal = std::getenv("ORVO_HEADLESS_JOURNAL"); journal && *journal) {
        auto out = std::make_shared<std::ofstream>(journal, std::ios::app);
        platform->journal().setMirror([out](const std::string& entry) { *out << entry << '\n' << std::flush; });
    }
    return platform;
}

[[noreturn]] void fail(const std::string& sentence) {
    std::fputs((sentence + "\n").c_str(), stderr);
    std::exit(1);
}

#if defined(ORVO_HAVE_GTK)
// Marks this library's own code for dladdr: a hidden function no one else can interpose.
void anchor() {}

// The desktop module beside the file this library was loaded from.
std::filesystem::path desktopModulePath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&anchor), &info) || !info.dli_fname || !*info.dli_fname)
        return DesktopModule::path;
    std::error_code error;
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error);
    return (error ? std::filesystem::path(info.dli_fname) : library).parent_path() / DesktopModule::path;
}

// Loads the desktop module and runs the app in it; returns its exit status. The module
// stays loaded: the app's exit handlers and threads run its code until the very end.
int runOnDesktop() {
    const std::string module = desktopModulePath().string();
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        fail("This app can't start: the desktop platform of Orvo could not be loaded (" +
             std::string(reason ? reason : module) + "). Reinstall Orvo, then open the app again.");
    }
    DesktopModule::EntryPoint entry = nullptr;
    if (!Platform::SharedLibrary::resolve(handle, DesktopModule::entryPointName, entry))
        fail("This app can't start: the desktop platform of Orvo (" + module +
             ") has no entry point. Reinstall Orvo, then open the app again.");
    return entry();
}
#endif

}  // namespace

void orvoRuntimeMain() {
    if (const char* headless = std::getenv("ORVO_HEADLESS"); headless && std::string_view(headless) == "1") {
        static RuntimePlatform* const platform = makeHeadlessPlatform().release();
        std::exit(runProcessApp(*platform));
    }
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        fail("This app needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set.");
#if defined(ORVO_HAVE_GTK)
    std::exit(runOnDesktop());
#else
    fail("This app needs a graphical session, but this build has no desktop platform.");
#endif
}

}  // namespace OrvoRuntime
