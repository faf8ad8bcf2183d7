#pragma once
// The user agent of the desktop engine's web views.
#include <string>
#include <string_view>

namespace OrvoRuntime {

// The user agent for a web view: the engine's own one without its trailing browser
// version ("Version/… Safari/…", which the application name brings), followed by a space
// and the application name. An empty name leaves the engine's user agent as it is.
std::string userAgentWithApplicationName(std::string_view engineUserAgent, std::string_view applicationName);

}  // namespace OrvoRuntime
