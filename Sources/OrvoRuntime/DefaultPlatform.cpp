#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>

#if defined(ORVO_HAVE_GTK)
#include "OrvoRuntime/Gtk/GtkPlatform.hpp"
#endif

namespace OrvoRuntime {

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

}  // namespace

std::unique_ptr<RuntimePlatform> makeDefaultPlatform() {
#if defined(ORVO_HAVE_GTK)
    // A real window on the user's display when there is one.
    if (auto desktop = Gtk::makePlatform(Gtk::processOptions(processArguments()))) return desktop;
#endif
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

}  // namespace OrvoRuntime
