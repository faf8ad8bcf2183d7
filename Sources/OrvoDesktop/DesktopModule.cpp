// The entry point of the desktop module (OrvoRuntime/DesktopModule.hpp): the library's
// orvo_runtime_main loads the module and calls it once a display is there to run on.
#include "OrvoRuntime/DesktopModule.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include <cstdio>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int orvo_desktop_main(void) {
    using namespace OrvoRuntime;
    // The platform lives as long as the process.
    static RuntimePlatform* const platform = [] {
        Gtk::Options options = Gtk::processOptions(processArguments());
        // The toolkit reads its renderer as it starts.
        options.rendering = Gtk::chooseProcessRendering();
        return Gtk::makePlatform(std::move(options)).release();
    }();
    if (!platform) {
        std::fputs("This app needs a graphical session, but the display named by DISPLAY or WAYLAND_DISPLAY "
                   "could not be opened.\n",
                   stderr);
        return 1;
    }
    return runProcessApp(*platform);
}

static_assert(std::is_same_v<decltype(&orvo_desktop_main), OrvoRuntime::DesktopModule::EntryPoint>);
