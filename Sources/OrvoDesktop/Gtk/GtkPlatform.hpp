#pragma once
// The desktop platform of the runtime: GTK 4 windows and WebKitGTK 6.0 web views on the
// user's display, with the Linux desktop services (Linux/) on the session bus and the X
// display. This header carries no toolkit header, so the rest of the runtime (and tests)
// can choose it without seeing GTK.
//
// What this desktop cannot do, and what the platform does instead (all in one place):
//   - hiding other applications, and asking for the user's attention: nothing (journalled);
//   - placing, centring and saving the window's frame: the desktop's window manager does;
//   - a transparent title bar, and observing the title-bar strip: the window draws its own
//     title bar and buttons, and the strip changes only when the runtime sets it;
//   - the page's under-page background colour: the engine does not report it (absent);
//   - a web view's own appearance: the engine follows the toolkit's (the application's);
//   - notifications while the app is in front: the desktop always shows them.
#include "OrvoDesktop/Gtk/GtkRendering.hpp"
#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OrvoRuntime::Gtk {

struct Options {
    // The process's arguments after the program name: addresses the app is asked to open.
    std::vector<std::string> launchArguments;
    // The "Resources" folder of the bundle the process runs in.
    std::optional<std::filesystem::path> resourcesFolder;
    // The application's identity on the session bus (one running instance per identity);
    // absent: every start is an instance of its own.
    std::optional<std::string> applicationId;
    // Website data and caches of each data-store identifier live below this folder.
    std::filesystem::path websiteDataFolder;
    std::filesystem::path downloadsFolder;
    // Where windows keep their frames between runs (by autosave name); absent: nowhere.
    std::optional<std::filesystem::path> windowStateFolder;
    // When set, a line per platform event (loads, bridge messages, windows) is appended
    // to this file, each starting with the wall-clock time in seconds.
    std::optional<std::filesystem::path> journal;
    // How the process draws (chooseProcessRendering, made before the toolkit starts).
    RenderingChoice rendering;
};

// Opens the display and starts the toolkit; absent when there is no display (neither
// DISPLAY nor WAYLAND_DISPLAY is set) or the toolkit cannot start on it. Only one such
// platform may exist in a process, and it lives until the process ends.
std::unique_ptr<RuntimePlatform> makePlatform(Options options);

// The options for the process the runtime runs in: its bundle, its arguments, the data
// root of the standard places, and ORVO_GTK_JOURNAL from the environment.
Options processOptions(std::vector<std::string> launchArguments);

}  // namespace OrvoRuntime::Gtk
