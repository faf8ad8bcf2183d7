// The HTML head of untrusted pages: reading never crashes, stays fast (run with
// -timeout), and fills only the name, theme colour, icons and manifest address.
#include "OrvoCore/AppDefinition.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Platform::Url base = *Platform::Url::parse("https://example.com/app/inbox?tab=1");
    std::string_view html(reinterpret_cast<const char*>(data), size);
    OrvoCore::HTMLMeta::Result r = OrvoCore::HTMLMeta::parse(html, base);

    const OrvoCore::AppDefinition& d = r.definition;
    if (d.startURL || d.scope || d.backgroundColor || d.packageID || d.window || d.declared ||
        !d.commands.empty() || !d.capabilities.empty()) {
        std::abort();
    }
    for (const auto& icon : d.icons) {
        if (!icon.url.isAbsolute() || icon.maskable) std::abort();
    }
    if (r.manifestURL && !r.manifestURL->isAbsolute()) std::abort();
    OrvoCore::HTMLMeta::decodeEntities(html);
    return 0;
}
