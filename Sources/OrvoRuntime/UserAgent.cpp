/*
 * Swaps the engine's closing browser version for the application's name, joined by a single space.
 */
#include "OrvoRuntime/UserAgent.hpp"

namespace OrvoRuntime {

std::string userAgentWithApplicationName(std::string_view engineUserAgent, std::string_view applicationName) {
    std::string base(engineUserAgent);
    if (applicationName.empty()) return base;
    // The engine's own trailing " Version/x Safari/y": two words, nothing after them.
    const auto at = base.rfind(" Version/");
    if (at != std::string::npos) {
        const std::string_view tail = std::string_view(base).substr(at + 1);
        // For "X Version/17.0 Safari/605" the tail splits after "Version/17.0"; a further word
        // after "Safari/605" would keep the whole text.
        const auto space = tail.find(' ');
        if (space != std::string_view::npos && tail.substr(space + 1).rfind("Safari/", 0) == 0 &&
            tail.find(' ', space + 1) == std::string_view::npos)
            base.erase(at);
    }
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // A base trimmed to nothing gives the name alone, without a leading space.
    if (base.empty()) return std::string(applicationName);
    return base + " " + std::string(applicationName);
}

}  // namespace OrvoRuntime
