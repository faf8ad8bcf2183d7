// The main web view's navigation decisions, new windows and the popup windows pages open.
#include "OrvoRuntime/Navigation.hpp"

#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <array>

namespace OrvoRuntime {

using Platform::Url;

// ------------------------------------------------------------------ schemes

namespace Navigation {

namespace {

// Matched exactly against lower-case text, so callers pass schemes through schemeOf first.
constexpr std::array<std::string_view, 6> mainViewSchemes{"http", "https", "about", "blob", "data", "orvo-app"};
constexpr std::array<std::string_view, 5> popupSchemes{"http", "https", "about", "blob", "data"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
    return std::find(list.begin(), list.end(), scheme) != list.end();
}

}  // namespace

std::string schemeOf(const Url& url) {
    const auto scheme = url.scheme();
    if (!scheme) return {};
    return Platform::Text::asciiLowercased(*scheme);
}

bool showsInMainView(std::string_view scheme) { return listed(mainViewSchemes, scheme); }

bool showsInPopup(std::string_view scheme) { return listed(popupSchemes, scheme); }

bool openOutside(RuntimePlatform& platform, const Url& url) { return platform.workspace().open(url.text()); }

}  // namespace Navigation

// ------------------------------------------------------------------ main web view

NavigationPolicy WebAppDelegate::decidePolicyForAction(WebView&, const NavigationAction& action) {
    const auto url = action.url ? Url::parse(*action.url) : std::nullopt;
    // An address that is missing or cannot be parsed has no scheme to judge, so the navigation
    // stops here.
    if (!url) return NavigationPolicy::Cancel;
    const std::string scheme = Navigation::schemeOf(*url);
    // Tested before the download flag: a download from a scheme the view does not show is handed
    // outside too, not downloaded.
    if (!Navigation::showsInMainView(scheme)) {
        Navigation::openOutside(platform_, *url);
        return NavigationPolicy::Cancel;
    }
    if (action.shouldPerformDownload) return NavigationPolicy::Download;
    // Only link clicks in the main frame leave the app; scripts, forms, reloads, history
    // moves and inner frames go wherever they go.
    if (action.targetIsMainFrame == true && action.type == NavigationType::LinkActivated &&
        (scheme == "http" || scheme == "https") && record_) {
        // The record's scope for this very address takes precedence over the app's general one.
        // With neither, there is nothing to leave and the link stays in the view.
        auto scope = record_->windowScope(*url);
        if (!scope) scope = scopeURL();
        if (scope && !OrvoCore::Scope::contains(*url, *scope)) {
            Navigation::openOutside(platform_, *url);
            return NavigationPolicy::Cancel;
        }
    }
    return NavigationPolicy::Allow;
}

NavigationPolicy WebAppDelegate::decidePolicyForResponse(WebView&, const NavigationResponse& response) {
    return response.canShowMIMEType ? NavigationPolicy::Allow : NavigationPolicy::Download;
}

WebView* WebAppDelegate::createWebView(WebView& opener, const NewWindowRequest& request) {
    if (!record_) return nullptr;
    const bool sized = request.features.width.has_value() || request.features.height.has_value();
    const auto url = request.action.url ? Url::parse(*request.action.url) : std::nullopt;
    // Scope is chosen as for link clicks, but here a missing one refuses the window, since
    // newWindow cannot decide without it.
    std::optional<Url> scope = url ? record_->windowScope(*url) : std::nullopt;
    if (!scope) scope = scopeURL();
    if (!scope) return nullptr;
    const bool clicked = request.action.type == NavigationType::LinkActivated;
    // A script's window whose size the engine tells only later is a popup until then.
    const bool sizeDecidesLater = request.featuresLater && url && !clicked;

    // An undecided size counts as a size here, which lets the popup be created now;
    // webViewReadyToShow asks again with the real answer.
    switch (OrvoCore::Scope::newWindow(url, *scope, clicked, sized || sizeDecidesLater)) {
        case OrvoCore::Scope::NewWindow::sameWindow:
            // The opener takes over the address, and the null result means that no new view is
            // handed back.
            if (url) opener.load(url->text(), requestTimeout);
            return nullptr;
        case OrvoCore::Scope::NewWindow::browser:
            if (url) Navigation::openOutside(platform_, *url);
            return nullptr;
        case OrvoCore::Scope::NewWindow::popup: break;
    }

    auto popup = popups_.open(request, window_.get(), record_->name);
    if (!popup) return nullptr;
    // The popup was left unseen by its constructor because featuresLater is set, so the pending
    // address is in place before it is first shown.
    if (sizeDecidesLater) popup->decideWhenShown(opener, *url);
    // The raw pointer outlives the local `popup` because Popups keeps its own shared reference
    // until the window closes.
    return popup->webView();
}

namespace {

// Where a script's window without a size goes, decided once its size is known: true to
// keep it as a popup; otherwise it has been loaded in its opener (when that still exists)
// or handed to the system.
bool keepUnsizedWindow(WebAppDelegate& app, const WebView* opener, const Url& url) {
    if (!app.record()) return false;
    auto scope = app.record()->windowScope(url);
    if (!scope) scope = app.scopeURL();
    if (!scope) return false;
    // Not clicked and without a size: only script windows are deferred, and the caller has just
    // learned that no size was given.
    switch (OrvoCore::Scope::newWindow(url, *scope, false, false)) {
        case OrvoCore::Scope::NewWindow::popup: return true;
        case OrvoCore::Scope::NewWindow::browser: Navigation::openOutside(app.platform(), url); return false;
        case OrvoCore::Scope::NewWindow::sameWindow: break;
    }
    // `opener` may be gone by now, so it is only compared with the views that exist and never
    // dereferenced; the load goes through the matching live view.
    WebView* target = app.webView() == opener ? app.webView() : nullptr;
    for (const auto& popup : app.popups())
        if (popup && popup->webView() == opener) target = popup->webView();
    if (target) target->load(url.text(), WebAppDelegate::requestTimeout);
    return false;
}

}  // namespace

// ------------------------------------------------------------------ popup windows

Size PopupWindow::size(const WindowFeatures& features) {
    // A width of 200 becomes 360, 2000 becomes 1400, and a missing one 500. Clamping returns NaN
    // unchanged, since every comparison with it is false; the self-comparison below then catches
    // it.
    const double width = std::clamp(features.width.value_or(defaultWidth), minimumWidth, maximumWidth);
    const double height = std::clamp(features.height.value_or(defaultHeight), minimumHeight, maximumHeight);
    // A size that is not a number takes the default.
    return Size{width == width ? width : defaultWidth, height == height ? height : defaultHeight};
}

// For a parent at (0, 0) of 1200 by 800 and a popup of 500 by 640, the midpoint (600, 400) gives
// the origin (350, 80).
Point PopupWindow::originCentredOn(const Rect& parentFrame, Size size) {
    return Point{parentFrame.midX() - size.width / 2, parentFrame.midY() - size.height / 2};
}

PopupWindow::PopupWindow(RuntimePlatform& platform, const NewWindowRequest& request, Window* parent,
                         const std::string& title, std::function<void(PopupWindow&)> closedCallback)
    : closed_(std::move(closedCallback)), platform_(platform) {
    const Size content = size(request.features);
    webView_ = platform_.createWebViewForNewWindow(request);
    // Leaving before a window is made keeps window_ null; Popups::open recognises the failure by
    // the absent view and drops the object.
    if (!webView_) return;
    WindowSpec spec;
    spec.contentSize = content;
    spec.titled = true;
    spec.closable = true;
    spec.miniaturizable = false;
    spec.resizable = true;
    window_ = platform_.createWindow(spec);
    done_ = false;

    webView_->setEvents(this);
    webView_->setInspectable(true);

    window_->setTitle(title);
    // window_ is owned by a unique_ptr, so closing must not release the window as well.
    window_->setReleasedWhenClosed(false);
    window_->setEvents(this);
    window_->setContent(*webView_);

    // The token lives in this object and goes before the view: the popup still exists
    // whenever the callback runs.
    titleWatch_ = webView_->observe(WebViewProperty::Title, [this] {
        if (!webView_ || !window_) return;
        const auto text = webView_->title();
        // An empty page title leaves the last one standing, at first the title passed in.
        if (text && !text->empty()) window_->setTitle(*text);
    });

    // Both are stored before show, which reads parent_; content_ also serves webViewReadyToShow
    // when the engine reports no size.
    parent_ = parent;
    content_ = content;
    // Without its features the window waits for them, unseen.
    if (!request.featuresLater) show(content);
}

void PopupWindow::show(Size content) {
    if (parent_)
        window_->setFrameOrigin(originCentredOn(parent_->frame(), content));
    else
        window_->center();
    window_->makeKeyAndOrderFront();
}

void PopupWindow::decideWhenShown(const WebView& opener, Url url) {
    undecidedOpener_ = &opener;
    undecidedURL_ = std::move(url);
}

void PopupWindow::webViewReadyToShow(WebView&, const WindowFeatures& features) {
    // A report that arrives after the window closed must not bring it back on screen.
    if (!window_ || done_) return;
    const bool sized = features.width.has_value() || features.height.has_value();
    if (undecidedURL_ && !sized) {
        // Taken out and cleared before deciding, so another report cannot load or hand on the same
        // address twice.
        const Url url = std::move(*undecidedURL_);
        undecidedURL_.reset();
        const auto shared = WebAppDelegate::shared;
        if (!shared || !keepUnsizedWindow(*shared, undecidedOpener_, url)) {
            window_->close();
            // Called directly so that the owner is told even if close() does not report it; done_
            // turns a second call into a no-op.
            windowWillClose();
            return;
        }
    }
    // Reached when the window stays a popup, whether it has a size or was kept without one, so no
    // decision remains open.
    undecidedURL_.reset();
    if (sized) {
        content_ = size(features);
        window_->setContentSize(content_);
    }
    // Without a reported size, content_ still holds what the constructor worked out from the
    // request.
    show(content_);
}

// The title callback uses both the view and the window, so it ends first. Events are then detached
// so that destroying the two members cannot call back into a half-destroyed popup.
PopupWindow::~PopupWindow() {
    titleWatch_.reset();
    if (webView_) webView_->setEvents(nullptr);
    if (window_) window_->setEvents(nullptr);
}

NavigationPolicy PopupWindow::decidePolicyForAction(WebView&, const NavigationAction& action) {
    const auto url = action.url ? Url::parse(*action.url) : std::nullopt;
    if (!url) return NavigationPolicy::Cancel;
    // No scope test applies here: an http link to any site stays in the popup, while orvo-app,
    // missing from the popup list, goes to openOutside.
    if (Navigation::showsInPopup(Navigation::schemeOf(*url))) return NavigationPolicy::Allow;
    Navigation::openOutside(platform_, *url);
    return NavigationPolicy::Cancel;
}

WebView* PopupWindow::createWebView(WebView& opener, const NewWindowRequest& request) {
    const auto shared = WebAppDelegate::shared;
    if (!shared) return nullptr;
    // `opener` is this popup's view, so a same-window decision loads the address in the popup and
    // not in the main view.
    return shared->createWebView(opener, request);
}

void PopupWindow::webViewDidClose(WebView&) {
    if (window_) window_->close();
}

void PopupWindow::windowWillClose() {
    if (done_) return;
    // Set before the callback, so that a nested or repeated close report returns at once and
    // closed_ runs a single time.
    done_ = true;
    titleWatch_.reset();
    if (closed_) closed_(*this);
}

// ------------------------------------------------------------------ the open popups

std::shared_ptr<PopupWindow> Popups::open(const NewWindowRequest& request, Window* parent, const std::string& title) {
    auto popup = std::make_shared<PopupWindow>(platform_, request, parent, title,
                                               lifetime_.guard(std::function<void(PopupWindow&)>(
                                                   [this](PopupWindow& gone) { closed(gone); })));
    // A popup without a view never enters the list; the last reference ends here and destroys it.
    if (!popup->webView()) return nullptr;
    windows_.push_back(popup);
    return popup;
}

void Popups::closed(PopupWindow& popup) {
    // Takes over the list's reference, so that erasing the entry does not destroy the popup while
    // its windowWillClose is still running. The posted task has an empty body: it exists to hold
    // this reference, and discarding the task releases it.
    std::vector<std::shared_ptr<PopupWindow>> gone;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->get() == &popup) {
            gone.push_back(std::move(*it));
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
    // The popup is still inside its window's close handling: it goes once that is over.
    if (!gone.empty()) platform_.mainQueue().post([gone = std::move(gone)] {});
}

}  // namespace OrvoRuntime
