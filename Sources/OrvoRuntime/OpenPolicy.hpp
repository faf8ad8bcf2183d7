#pragma once
// What the system may open for a page. A page hands addresses to the system's default
// handlers (links to other schemes, the browser, sign-in); every platform's Workspace asks
// this policy before it opens anything, so the rule lives in one place.
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime::OpenPolicy {

// Whether an address of this scheme may be handed to the system. Never for schemes that
// open local files or folders, browse or mount file systems, or start programs with the
// address as their input (file, the desktop's virtual file systems, remote shells, manual
// pages, ...): a page must not reach those. Compared case-insensitively; "" names nothing.
bool allowsScheme(std::string_view scheme);

// The address's scheme in lower case (RFC 3986: a letter, then letters, digits, "+", "-"
// and ".", before the first ":"), when the system may open the address; absent when it has
// no scheme or the scheme is refused.
std::optional<std::string> schemeToOpen(std::string_view address);

}  // namespace OrvoRuntime::OpenPolicy
