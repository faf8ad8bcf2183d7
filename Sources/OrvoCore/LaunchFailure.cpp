/*
 * Words the failure of an opening for the user, or returns nothing when the user cancelled it.
 * message() asks isCancel() first and then uses the outermost error's description.
 */
#include "OrvoCore/LaunchFailure.hpp"

namespace OrvoCore::LaunchFailure {

namespace {
constexpr std::int64_t userCancelledCode = 3072;   // in the Cocoa error domain
constexpr std::int64_t userCancelledStatus = -128;  // in the OSStatus error domain
}  // namespace

bool isCancel(const Platform::Error& error) {
    const Platform::Error* e = &error;
    // Depth 0 is the error itself, so at most maxChainDepth + 1 errors are examined.
    for (int depth = 0; e != nullptr && depth <= Platform::Error::maxChainDepth; ++depth) {
        // Domain and code must both match, as codes have meaning only within their domain.
        if (e->domain == Platform::Error::cocoaDomain && e->code == userCancelledCode) return true;
        if (e->domain == Platform::Error::osStatusDomain && e->code == userCancelledStatus) return true;
        e = e->underlying();
    }
    return false;
}

std::optional<std::string> message(std::string_view name, const Platform::Error& error) {
    if (isCancel(error)) return std::nullopt;
    std::string text = "Couldn't open ";
    text += name;
    text += ": ";
    text += error.localizedDescription;
    return text;
}

}  // namespace OrvoCore::LaunchFailure
