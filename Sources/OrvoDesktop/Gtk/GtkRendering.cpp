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

std::vector<std::pair<std::string, std::string>> RenderingChoice::variables() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (toolkitRenderer) out.emplace_back("GSK_RENDERER", *toolkitRenderer);
    if (engineCPURendering) out.emplace_back("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    return out;
}

RenderingChoice chooseRendering(const EnvironmentLookup& environment, bool renderNode) {
    RenderingChoice choice;
    // With a GPU nothing is chosen here.
    if (renderNode) return choice;
    // The user's own renderer leaves the toolkit to them.
    // Nothing of GTK draws with GL then. The engine still needs GTK's GL for its
    // compositing (GL disabled in GTK turns it off), set up as GTK would: naming EGL alone
    // leaves a display of 16 bits a pixel without any GL, as EGL offers no configuration
    // there and GTK then tries nothing else.
    if (!isSet(environment, "GSK_RENDERER")) choice.toolkitRenderer = "cairo";
    // The engine's own settings for how it draws leave its drawing to it.
    bool engineSettings = false;
    for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
                             "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
                             "WEBKIT_SKIA_CPU_PAINTING_THREADS", "WEBKIT_SKIA_GPU_PAINTING_THREADS"})
        engineSettings = engineSettings || isSet(environment, name);
    choice.engineCPURendering = !engineSettings;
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
    for (const auto& [name, value] : choice.variables()) ::setenv(name.c_str(), value.c_str(), 1);
    return choice;
}

}  // namespace OrvoRuntime::Gtk
