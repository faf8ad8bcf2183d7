// Site definitions from untrusted bytes: parsing fails only with the two documented
// errors, and whatever it reads merges, picks an icon and becomes a record without
// crashing. The typed-address helpers take the same bytes as typed text.
#include "OrvoCore/AppDefinition.hpp"

#include "Platform/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

const Platform::Url& base(std::uint8_t selector) {
    static const Platform::Url bases[] = {
        *Platform::Url::parse("https://example.com/.well-known/orvo.json"),
        *Platform::Url::parse("https://mail.example.com/static/app/manifest.webmanifest?v=3"),
        *Platform::Url::parse("http://localhost:8080/manifest.json"),
        *Platform::Url::parse("https://[::1]/m.json"),
    };
    return bases[selector % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t selector = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    OrvoCore::AppDefinition::normalizeAddress(bytes);
    OrvoCore::AppDefinition::looksLikeFileName(bytes);

    const Platform::Url& b = base(selector);
    OrvoCore::AppDefinition d;
    try {
        d = OrvoCore::AppDefinition::parse(bytes, b, (selector & 4) != 0);
    } catch (const Platform::Json::DecodeError&) {
        return 0;
    } catch (const OrvoCore::AppDefinition::ParseError&) {
        return 0;
    }
    if ((selector & 4) && !d.declared) std::abort();
    if (!d.declared && (d.window || !d.capabilities.empty())) std::abort();
    for (const auto& icon : d.icons) {
        if (!icon.url.isAbsolute()) std::abort();
    }

    // Merging with itself changes nothing; merging into the empty definition gives it back.
    if (!(d.merging(d) == d) || !(OrvoCore::AppDefinition().merging(d) == d)) std::abort();
    d.bestIcon();
    OrvoCore::AppDefinition::wellKnownURL(b);

    for (auto kind : {OrvoCore::AppKind::remote, OrvoCore::AppKind::packaged}) {
        OrvoCore::AppRecord r = d.record(b, kind);
        for (auto c : r.grants) {
            if (c == OrvoCore::Capability::script) std::abort();
        }
        if (r.requested != r.grants) std::abort();
    }
    return 0;
}
