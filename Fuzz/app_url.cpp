// Addresses of an app's own URL scheme can be opened by any web site or program. Whatever
// the address, handling it never fails, and the only addresses it loads are inside the
// app's scope or, shortly after a sign-in started, https addresses on the sign-in's origin.
// The first byte picks whether the input follows the app's own scheme or stands alone.
#include "FuzzSupport.hpp"
#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace OrvoRuntime;

namespace {

const char* const record = R"({
  "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Mail", "kind": "remote",
  "startURL": "https://mail.example.com/inbox", "scope": "https://mail.example.com/",
  "declared": false, "requested": ["notifications", "commands"], "grants": ["notifications", "commands"],
  "commands": [
    {"id": "compose", "title": "New message", "keywords": []},
    {"id": "inbox", "title": "Inbox", "url": "https://mail.example.com/inbox?folder=1", "keywords": []},
    {"id": "help", "title": "Help", "url": "https://help.example.org/", "keywords": []},
    {"id": "", "title": "Empty", "url": "https://mail.example.com/empty", "keywords": []},
    {"id": "a/b", "title": "Slashed", "keywords": []}
  ],
  "window": {"width": 1000, "height": 700, "titleBar": "default"},
  "bundlePath": "", "installedAt": "2025-03-01T09:30:00Z", "source": "mail.example.com"
})";

const char* const scheme = "orvo-0f8fad5b-d9cb-469f-a165-70867728950e";

// The app with its start page loaded and a sign-in under way.
HeadlessPlatform& app() {
    static HeadlessPlatform* const made = [] {
        HeadlessPlatform& platform = FuzzSupport::startApp(FuzzSupport::scratchFolder("url"), record);
        platform.webViews().front()->completeLoad("https://mail.example.com/inbox");
        // A sign-in under way (the clock never moves here, so it stays recent).
        WebAppDelegate::shared->signInStarted(*Platform::Url::parse("https://login.example.net/next?orvo_return=x"));
        return &platform;
    }();
    return *made;
}

bool allowedLoad(const std::string& address) {
    const auto url = Platform::Url::parse(address);
    if (!url) return false;
    static const auto scope = *Platform::Url::parse("https://mail.example.com/");
    static const auto signIn = *Platform::Url::parse("https://login.example.net/");
    return OrvoCore::Scope::contains(*url, scope) ||
           (url->scheme() && Platform::Text::asciiLowercased(*url->scheme()) == "https" &&
            OrvoCore::Scope::sameOrigin(*url, signIn));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeadlessPlatform& platform = app();
    HeadlessWebView& view = *platform.webViews().front();

    const std::string input = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::string address = choice % 3 == 0   ? std::string(scheme) + "://" + input
                                : choice % 3 == 1 ? std::string(scheme) + ":" + input
                                                  : input;
    platform.app().openURL(address);
    platform.queue().runUntilIdle();

    for (const auto& [loaded, timeout] : view.loads)
        if (!allowedLoad(loaded) || timeout.count() != 60) std::abort();
    view.loads.clear();
    view.evaluatedScripts.clear();
    platform.journal().clear();
    return 0;
}
