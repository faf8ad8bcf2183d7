// Bridge messages come from web pages. Whatever the body, whoever sends it and from
// whichever page, the bridge answers exactly once, with a value or a non-empty error text.
// The first byte picks the sender and the page; the rest is the posted body (JSON text).
#include "FuzzSupport.hpp"
#include "OrvoCore/Hotkey.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace OrvoRuntime;

namespace {

const char* const record = R"({
  "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Mail", "kind": "remote",
  "startURL": "https://mail.example.com/inbox", "scope": "https://mail.example.com/",
  "themeColor": "#1a73e8", "badgeFromTitle": true, "declared": true,
  "requested": ["notifications", "badge", "commands", "tray", "shortcut"],
  "grants": ["notifications", "badge", "commands", "tray", "shortcut"],
  "commands": [{"id": "compose", "title": "New message", "keywords": []}],
  "window": {"width": 1000, "height": 700, "titleBar": "hidden"},
  "bundlePath": "", "installedAt": "2025-03-01T09:30:00Z", "source": "mail.example.com"
})";

// The app with its start page loaded, and a second view that is not the app's.
struct App {
    HeadlessPlatform* platform = nullptr;
    WebView* popup = nullptr;
};

App& app() {
    static App made = [] {
        App a;
        a.platform = &FuzzSupport::startApp(FuzzSupport::scratchFolder("bridge"), record);
        a.platform->webViews().front()->completeLoad("https://mail.example.com/inbox");
        a.popup = a.platform->createWebView(WebViewConfiguration{}).release();
        return a;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    App& a = app();
    HeadlessPlatform& platform = *a.platform;
    HeadlessWebView& view = *platform.webViews().front();

    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::string body = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    static const std::optional<std::string> pages[] = {
        "https://mail.example.com/inbox", "https://login.example.net/start", "http://login.example.net/start",
        std::nullopt, "", "not an address", "HTTPS://MAIL.EXAMPLE.COM/x",
    };
    const auto& page = pages[(choice >> 2) % (sizeof pages / sizeof pages[0])];
    const bool mainFrame = (choice & 1) == 0;
    const WebView* sender = (choice & 2) ? a.popup : &view;

    auto posted = view.postMessage("orvo", body, mainFrame, page, sender);
    platform.queue().runUntilIdle();
    if (!posted || posted->answers != 1) std::abort();
    if (posted->valueJson.has_value() == posted->error.has_value()) std::abort();
    if (posted->error && posted->error->empty()) std::abort();

    // Keep what the platform records from growing without end.
    platform.journal().clear();
    platform.workspaceState().opened.clear();
    platform.notifications().added.clear();
    platform.notifications().removed.clear();
    platform.distributed().posted.clear();
    view.evaluatedScripts.clear();
    OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
    return 0;
}
