// Desktop entries written for app names and bundle paths that sites and users choose:
// whatever they hold, the entry has its fixed keys, one per line, and nothing else.
#include "OrvoCore/DesktopEntry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three parts separated by NUL bytes: the name, the bundle path and a scheme.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    std::size_t part = 0;
    for (const char c : input) {
        if (c == '\0' && part < 2)
            ++part;
        else
            parts[part].push_back(c);
    }
    OrvoCore::DesktopEntry::Entry entry;
    entry.applicationId = "io.nimbrel.orvo.web._0f8fad5b";
    entry.name = parts[0];
    entry.bundle = "/apps/" + parts[1];
    entry.executable = entry.bundle / "Contents" / "MacOS" / "stub";
    entry.schemes = {parts[2], "orvo-0f8fad5b"};
    const auto text = OrvoCore::DesktopEntry::text(entry);
    if (!text) return 0;
    static constexpr std::string_view keys[] = {"[Desktop Entry]", "Type=", "Version=", "Name=", "Exec=", "TryExec=",
                                                "Terminal=", "StartupNotify=", "MimeType=", "X-Orvo-Bundle="};
    std::size_t next = 0;
    std::size_t start = 0;
    while (start < text->size()) {
        const auto end = text->find('\n', start);
        if (end == std::string::npos) std::abort();
        const std::string_view line(text->data() + start, end - start);
        while (next < std::size(keys) && line.rfind(keys[next], 0) != 0) ++next;
        if (next == std::size(keys)) std::abort();
        // A MIME type list holds only scheme handler types.
        if (keys[next] == "MimeType=" && line.find("x-scheme-handler/orvo-0f8fad5b;") == std::string_view::npos)
            std::abort();
        ++next;
        start = end + 1;
    }
    return 0;
}
