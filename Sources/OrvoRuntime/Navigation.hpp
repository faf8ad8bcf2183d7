#pragma once
// Where a web app's pages may go: the schemes each kind of view shows, what is handed to
// the system instead, and the popup windows a page may open.
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "Platform/Url.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvoRuntime {

namespace Navigation {

// The address's scheme in lower case; "" for an address without one.
std::string schemeOf(const Platform::Url& url);
// Schemes the main web view shows: http, https, about, blob, data and orvo-app.
bool showsInMainView(std::string_view scheme);
// Schemes a popup shows: those of the main view but orvo-app.
bool showsInPopup(std::string_view scheme);
// Hands the address to the system's default handler for it, unless its scheme is one a
// page must not reach (the workspace asks OpenPolicy); whether it was handed on.
bool openOutside(RuntimePlatform& platform, const Platform::Url& url);

}  // namespace Navigation

// A window a page opened: a titled, closable, resizable window holding the new web view.
// It answers that view's navigation questions itself (no scope test, no downloads, no page
// dialogs of its own) and has no page bridge. The owner keeps it alive until `closed`.
class PopupWindow final : public WebViewEvents, public WindowEvents {
public:
    static constexpr double defaultWidth = 500, minimumWidth = 360, maximumWidth = 1400;
    static constexpr double defaultHeight = 640, minimumHeight = 360, maximumHeight = 1000;

    // The content size for the page's window features: the given width (else 500) within
    // 360...1400 and the given height (else 640) within 360...1000.
    static Size size(const WindowFeatures& features);
    // The origin that centres a window of this content size on its parent's frame.
    static Point originCentredOn(const Rect& parentFrame, Size size);

    // Makes the web view from the engine's prepared configuration and shows it in a new
    // window, centred on the parent (or the screen). Check `webView` afterwards: it is
    // absent when the platform could not make the view (and then no window is shown).
    PopupWindow(RuntimePlatform& platform, const NewWindowRequest& request, Window* parent, const std::string& title,
                std::function<void(PopupWindow&)> closed);
    PopupWindow() = delete;
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;
    ~PopupWindow() override;

    // The popup's web view (absent when the platform could not make it) and window.
    WebView* webView() const { return webView_.get(); }
    Window* window() const { return window_.get(); }
    // Whether its window has closed.
    bool done() const { return done_; }

    // The view's navigations: allowed for the popup's schemes, others handed to the system.
    NavigationPolicy decidePolicyForAction(WebView& view, const NavigationAction& action) override;
    // A window the popup's page opens is decided as the main view's are.
    WebView* createWebView(WebView& opener, const NewWindowRequest& request) override;
    // The page closed its own window.
    void webViewDidClose(WebView& view) override;
    void windowWillClose() override;

    // Where the engine tells a new window's size only when it is ready to show, a window
    // a script opened for this address from `opener` waits: with a size it stays a popup,
    // without one it goes where an unsized window goes (the opener or the browser) and
    // the popup closes unseen.
    void decideWhenShown(const WebView& opener, Platform::Url url);
    // Sizes (when the page gave a size), places and shows the window, or decides as above.
    void webViewReadyToShow(WebView& view, const WindowFeatures& features) override;

private:
    void show(Size content);

    std::unique_ptr<WebView> webView_;
    std::unique_ptr<Window> window_;
    std::function<void(PopupWindow&)> closed_;
    ObservationToken titleWatch_;
    bool done_ = false;
    RuntimePlatform& platform_;
    Window* parent_ = nullptr;
    Size content_;
    const WebView* undecidedOpener_ = nullptr;
    std::optional<Platform::Url> undecidedURL_;
};

// The popup windows pages opened, each kept alive until its window has closed.
class Popups {
public:
    explicit Popups(RuntimePlatform& platform) : platform_(platform) {}
    Popups(const Popups&) = delete;
    Popups& operator=(const Popups&) = delete;

    // Opens a popup for the request over `parent` (or the screen); absent when the
    // platform could not make its view.
    std::shared_ptr<PopupWindow> open(const NewWindowRequest& request, Window* parent, const std::string& title);
    // The popups open now, oldest first.
    const std::vector<std::shared_ptr<PopupWindow>>& windows() const { return windows_; }

private:
    void closed(PopupWindow& popup);

    RuntimePlatform& platform_;
    std::vector<std::shared_ptr<PopupWindow>> windows_;
    Lifetime lifetime_;
};

}  // namespace OrvoRuntime
