// Bridge messages come from web pages. Whatever the body, whoever sends it and from
// whichever page, the bridge answers exactly once, with a value or a non-empty error text.
// The first byte picks the sender and the page; the rest is the posted body (JSON text).
#include "OrvoCore/Hotkey.hpp"
#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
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

// Lives as long as the process: the delegate (a static of the runtime, destroyed after
// this file's statics) keeps views that refer to the platform until the very end.
struct App {
    fs::path base;
    HeadlessPlatform* platform = nullptr;
    WebView* popup = nullptr;
};

App& app() {
    static App made = [] {
        App a;
        a.base = fs::temp_directory_path() / ("orvo-fuzz-bridge-" + std::to_string(::getpid()));
        std::error_code ignored;
        fs::create_directories(a.base / "Resources", ignored);
        std::ofstream(a.base / "Resources" / "app.json", std::ios::binary) << record;
        HeadlessOptions options;
        options.resourcesFolder = a.base / "Resources";
        a.platform = new HeadlessPlatform(options);
        runWebApp(*a.platform, OrvoCore::Registry(a.base / "apps"));
        if (!WebAppDelegate::shared || !WebAppDelegate::shared->webView) std::abort();
        a.platform->webViews().front()->completeLoad("https://mail.example.com/inbox");
        a.popup = a.platform->createWebView(WebViewConfiguration{}).release();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("orvo-fuzz-bridge-" + std::to_string(::getpid())), ignored);
        });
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
