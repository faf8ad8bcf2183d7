// A host that links libOrvoRuntime and calls only the core: the toolkit's libraries (GTK,
// WebKit, libsoup, GLib, X11) must not be in the process, as the desktop platform is the
// library's module, loaded only when an app runs. Lists what it finds and ends with status 1
// when one is there.
#include "OrvoCore/DesktopEntry.hpp"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

int main() {
    // A call into the library, so that the program really needs it.
    if (OrvoCore::DesktopEntry::applicationId("io.nimbrel.orvo.mail") == std::nullopt) {
        std::fputs("the library answered no application identifier\n", stderr);
        return 2;
    }
    const char* toolkit[] = {"libgtk-",     "libgdk",  "libwebkit", "libjavascriptcore", "libsoup-",
                             "libglib-",    "libgio-", "libgobject-", "libX11", "libxcb",
                             "libwayland-", "libcairo", "libpango"};
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    bool sawLibrary = false;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.rfind("libOrvoRuntime.so", 0) == 0) sawLibrary = true;
        for (const char* prefix : toolkit)
            if (name.rfind(prefix, 0) == 0) found.insert(path);
    }
    if (!sawLibrary) {
        std::fputs("libOrvoRuntime is not mapped: the test does not test what it should\n", stderr);
        return 2;
    }
    for (const auto& path : found) std::fprintf(stderr, "mapped: %s\n", path.c_str());
    return found.empty() ? 0 : 1;
}
