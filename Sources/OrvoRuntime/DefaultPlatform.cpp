#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

#if defined(ORVO_HAVE_GTK)
#include "OrvoRuntime/Gtk/GtkPlatform.hpp"
#endif

// The process start of the library: the entry point, and the platform it runs on. It is
// the library's own file rather than the runtime layer's, as it picks the desktop platform.

extern "C" void orvo_runtime_main(void) { OrvoRuntime::orvoRuntimeMain(); }

namespace OrvoRuntime {

void orvoRuntimeMain() {
    // The platform lives as long as the process: windows and views the delegate keeps
    // until the very end still refer to it.
    std::string problem;
    static RuntimePlatform* const platform = makeDefaultPlatform(&problem).release();
    if (!platform) {
        std::fputs((problem + "\n").c_str(), stderr);
        std::exit(1);
    }
    const int status = runWebApp(*platform, OrvoCore::Registry(OrvoCore::OrvoPaths::standard().apps()));
    // Background work ends before the process tears down what it uses.
    if (WebAppDelegate::shared) {
        WebAppDelegate::shared->endRefresh();
        // A badge count that a burst of changes left waiting is not lost.
        WebAppDelegate::shared->storePendingBadge();
    }
    std::exit(status);
}

namespace {

// The process's arguments after the program name.
std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    bool first = true;
    while (std::getline(in, argument, '\0')) {
        if (!first) arguments.push_back(argument);
        first = false;
    }
    return arguments;
}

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

}  // namespace

std::unique_ptr<RuntimePlatform> makeDefaultPlatform(std::string* problem) {
    if (const char* headless = std::getenv("ORVO_HEADLESS"); headless && std::string_view(headless) == "1")
        return makeHeadlessPlatform();
    auto say = [problem](std::string sentence) {
        if (problem) *problem = std::move(sentence);
        return nullptr;
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return say("This app needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set.");
#if defined(ORVO_HAVE_GTK)
    if (auto desktop = Gtk::makePlatform(Gtk::processOptions(processArguments()))) return desktop;
    return say("This app needs a graphical session, but the display named by DISPLAY or WAYLAND_DISPLAY "
               "could not be opened.");
#else
    return say("This app needs a graphical session, but this build has no desktop platform.");
#endif
}

}  // namespace OrvoRuntime
