#pragma once
// How the desktop platform draws: the toolkit's renderer and whether web views composite
// their layers. A machine without a GPU for GL (no render node the process can open) has
// the graphics library draw GL in software, where GTK's GL renderer and the engine's
// composited layers cost start-up time, memory and frame time; there the process draws
// with GTK's cairo renderer and web views paint without compositing, and then GTK does not
// set up GL on the display at all (nothing draws with it). A machine with a GPU
// keeps the toolkit's and the engine's own choices, and so does a user who chose: their
// GSK_RENDERER, and the engine's own settings for its rendering, always win.
// This header carries no toolkit header.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime::Gtk {

struct RenderingChoice {
    // The renderer the process names in GSK_RENDERER for the toolkit; absent: it sets none.
    std::optional<std::string> toolkitRenderer;
    // Whether web views paint without compositing their layers (the engine's hardware
    // acceleration policy "never"); false: the engine's default.
    bool webViewsWithoutCompositing = false;
    // Whether the toolkit leaves GL alone (GDK_DEBUG "gl-disable", the one switch GTK 4.8
    // has for it): only where nothing of the process draws with GL.
    bool toolkitWithoutGL = false;

    bool operator==(const RenderingChoice&) const = default;
};

// The environment variable of a name, absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// The choice for a machine that has (renderNode) or lacks a GPU for GL, with the
// environment the process started with.
RenderingChoice chooseRendering(const EnvironmentLookup& environment, bool renderNode);

// Whether FOLDER holds a render node ("renderD…") that this process can open for reading
// and writing, as the graphics library would.
bool renderNodeOpens(const std::filesystem::path& folder = "/dev/dri");

// Makes the choice for this process from its environment and /dev/dri, and names the
// renderer (and GL's absence) in the process's environment; to be called before the
// toolkit starts.
RenderingChoice chooseProcessRendering();

}  // namespace OrvoRuntime::Gtk
