#include "OrvoRuntime/DesktopModule.hpp"
#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"
#include "Platform/SharedLibrary.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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

// The folder of this library's own file, symbolic links and ".." resolved, absolute; empty
// when it is not known.
std::string& libraryFolder() {
    static std::string folder;
    return folder;
}

// Runs as the library is loaded, before any code of the host's can change the working
// folder or the links it was loaded through. The loader records the name the library was
// opened by, which may be relative (dladdr then gives it as it was) and may be a link in
// another folder: the folder of that name is the loader's own record, its origin, which it
// made absolute with the working folder of that moment; the file is then resolved to the
// real one, whose folder holds the desktop module.
__attribute__((constructor)) void recordLibraryFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&anchor), &info) || !info.dli_fname || !*info.dli_fname) return;
    std::filesystem::path name(info.dli_fname);
    if (!name.is_absolute()) {
        // The origin is the working folder joined with the name's folders: the loader has
        // one only when it could read the working folder, and the answer must fit the buffer.
        char working[PATH_MAX];
        if (!::getcwd(working, sizeof working) || std::strlen(working) + name.native().size() + 2 > PATH_MAX) return;
        void* self = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (!self) return;
        char origin[PATH_MAX] = {};
        const bool known = ::dlinfo(self, RTLD_DI_ORIGIN, origin) == 0 && origin[0] == '/';
        ::dlclose(self);
        if (!known) return;
        name = std::filesystem::path(origin) / name.filename();
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
    if (real) libraryFolder() = std::filesystem::path(real.get()).parent_path().string();
}

// The desktop module beside this library's real file; nothing when that folder is not
// known, as a relative name would be found from the working folder.
std::optional<std::filesystem::path> desktopModulePath() {
    if (libraryFolder().empty()) return std::nullopt;
    return std::filesystem::path(libraryFolder()) / DesktopModule::path;
}

// Loads the desktop module and runs the app in it; returns its exit status. The module
// stays loaded: the app's exit handlers and threads run its code until the very end.
int runOnDesktop() {
    const auto path = desktopModulePath();
    const std::string module = path ? path->string() : std::string(DesktopModule::path);
    void* handle = path ? ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        const char* reason = path ? ::dlerror() : nullptr;
        fail("This app can't start: the desktop platform of Orvo could not be loaded (" +
             (reason ? std::string(reason) : module + ": the folder of the Orvo runtime library is not known") +
             "). Reinstall Orvo, then open the app again.");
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
