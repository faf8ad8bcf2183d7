#include "OrvoDesktop/Gtk/GtkRendering.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace OrvoRuntime::Gtk {

namespace {

bool isSet(const EnvironmentLookup& environment, std::string_view name) {
    const auto value = environment(name);
    return value && !value->empty();
}

}  // namespace

RenderingChoice chooseRendering(const EnvironmentLookup& environment, bool renderNode) {
    RenderingChoice choice;
    // With a GPU, or with the user's own renderer, nothing is chosen here.
    if (renderNode || isSet(environment, "GSK_RENDERER")) return choice;
    choice.toolkitRenderer = "cairo";
    // The engine's own settings for how it draws leave its compositing to it.
    bool engineSettings = false;
    for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
                             "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"})
        engineSettings = engineSettings || isSet(environment, name);
    choice.webViewsWithoutCompositing = !engineSettings;
    // The user's own GDK_DEBUG is kept as it is.
    choice.toolkitWithoutGL = choice.webViewsWithoutCompositing && !isSet(environment, "GDK_DEBUG");
    return choice;
}

bool renderNodeOpens(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind("renderD", 0) != 0) continue;
        const int descriptor = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0) continue;
        ::close(descriptor);
        return true;
    }
    return false;
}

RenderingChoice chooseProcessRendering() {
    const RenderingChoice choice = chooseRendering(
        [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            if (!value) return std::nullopt;
            return std::string(value);
        },
        renderNodeOpens());
    if (choice.toolkitRenderer) ::setenv("GSK_RENDERER", choice.toolkitRenderer->c_str(), 1);
    if (choice.toolkitWithoutGL) ::setenv("GDK_DEBUG", "gl-disable", 1);
    return choice;
}

}  // namespace OrvoRuntime::Gtk
