#pragma once
// How the desktop platform draws. A machine without a GPU for GL (no render node the
// process can open) has the graphics library draw GL in software. There web views keep
// the engine's compositing (without it the engine flattens 3D transforms, ignores
// backface-visibility and backdrop-filter, and stops telling a theme colour set after the
// load), and the process takes what costs least around it: GTK's cairo renderer for the
// window, and the engine painting its layers' tiles on the CPU instead of with GL in
// software. GTK still sets up GL in its own order (EGL, else GLX), which the engine's
// compositing needs and which finds a configuration at every colour depth of the display.
// A machine with a GPU keeps the toolkit's and the engine's own choices. A user's own
// settings win, each over its own part: GSK_RENDERER (and then the app chooses nothing of
// the toolkit's) and the engine's own settings for its rendering; GDK_DEBUG is never
// touched. This header carries no toolkit header.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvoRuntime::Gtk {

struct RenderingChoice {
    // The renderer the process names in GSK_RENDERER for the toolkit; absent: it sets none.
    std::optional<std::string> toolkitRenderer;
    // Whether the engine paints its layers on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
    // rather than with GL; false: the engine's default.
    bool engineCPURendering = false;

    bool operator==(const RenderingChoice&) const = default;

    // The environment variables this choice sets in the process, each as NAME=value; the
    // programs the app opens get none of them.
    std::vector<std::pair<std::string, std::string>> variables() const;
};

// The environment variable of a name, absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// The choice for a machine that has (renderNode) or lacks a GPU for GL, with the
// environment the process started with.
RenderingChoice chooseRendering(const EnvironmentLookup& environment, bool renderNode);

// Whether FOLDER holds a render node ("renderD…") that this process can open for reading
// and writing, as the graphics library would.
bool renderNodeOpens(const std::filesystem::path& folder = "/dev/dri");

// Makes the choice for this process from its environment and /dev/dri, and names it in
// the process's environment (the engine's processes inherit it); to be called before the
// toolkit starts.
RenderingChoice chooseProcessRendering();

}  // namespace OrvoRuntime::Gtk
