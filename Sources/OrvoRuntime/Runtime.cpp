/*
 * Runs one web app's process: it loads the record, builds the menus, the window and the web view,
 * and follows the page's loads. Control moves in steps: the record is loaded before launching
 * ends, then the menu is built and the notification permission is asked for, and the answer leads
 * to buildWindow on the main queue. The end of the first load then starts the definition refresh.
 * The record, the window and the web view are shared state that starts empty, so methods that may
 * run early check for them. Callbacks that can outlast the delegate hold it weakly.
 */
#include "OrvoRuntime/Runtime.hpp"

#include "OrvoCore/StubBundle.hpp"
#include "OrvoRuntime/MimeTypes.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace OrvoRuntime {

using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::TrafficLights;
using OrvoCore::WindowInsets;

std::shared_ptr<WebAppDelegate> WebAppDelegate::shared;

int runWebApp(RuntimePlatform& platform, OrvoCore::Registry registry) {
    Application& application = platform.application();
    // The shared pointer must own the delegate before the loop runs: the launch callbacks call
    // weak_from_this, which gives an empty pointer for an object without such an owner, and their
    // handlers would then silently do nothing.
    WebAppDelegate::shared = std::make_shared<WebAppDelegate>(platform, std::move(registry));
    application.setActivationPolicy(ActivationPolicy::Regular);
    return application.run(*WebAppDelegate::shared);
}

int runProcessApp(RuntimePlatform& platform) {
    const int status = runWebApp(platform, OrvoCore::Registry(OrvoCore::OrvoPaths::standard().apps()));
    // Background work ends before the process tears down what it uses.
    if (WebAppDelegate::shared) {
        // This blocks until the refresh worker has ended; the worker holds a reference to the
        // platform's main queue.
        WebAppDelegate::shared->endRefresh();
        // A badge count that a burst of changes left waiting is not lost.
        WebAppDelegate::shared->storePendingBadge();
    }
    return status;
}

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    // The kernel ends each argument with a zero byte, so reading up to zero bytes splits them. For
    // "orvo\0a\0\0b\0" the loop reads "orvo", "a", "" and "b", drops the first and returns "a", ""
    // and "b": empty arguments are kept. When the file cannot be opened the list is empty.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    bool first = true;
    while (std::getline(in, argument, '\0')) {
        if (!first) arguments.push_back(argument);
        first = false;
    }
    return arguments;
}

// ------------------------------------------------------------------ packaged files

void PackagedSchemeHandler::startTask(const WebView&, SchemeTask& task) {
    // Each failing check reports the error and returns at once, so a task ends either with one
    // failure or with the full sequence of response, data and finish below.
    const auto address = task.requestURL();
    if (!address) return task.didFail(SchemeError::FileDoesNotExist);
    const auto url = Platform::Url::parse(*address);
    if (!url) return task.didFail(SchemeError::FileDoesNotExist);
    // The host part plays no role: every "orvo-app" address names a file by its path.
    const auto file = OrvoCore::StubBundle::packagedFile(root_, url->path());
    if (!file) return task.didFail(SchemeError::FileDoesNotExist);
    // Only regular files: a pipe or a device would block the main thread or never end.
    std::error_code error;
    // The error_code form makes a missing file or a failed lookup read as false instead of
    // throwing out of the callback.
    if (!std::filesystem::is_regular_file(*file, error)) return task.didFail(SchemeError::FileDoesNotExist);
    const auto bytes = Platform::Files::read(*file);
    if (!bytes) return task.didFail(SchemeError::FileDoesNotExist);

    SchemeResponse response;
    response.url = *address;
    response.statusCode = 200;
    response.httpVersion = "HTTP/1.1";
    // The length is that of the bytes already read, not of the file on disk, so header and body
    // agree even if the file changes meanwhile. "no-cache" makes a stored copy subject to a check
    // before it is used again.
    response.headers = {
        {"Content-Type", std::string(MimeTypes::forExtension(MimeTypes::extensionOf(file->filename().string())))},
        {"Content-Length", std::to_string(bytes->size())},
        {"Cache-Control", "no-cache"},
    };
    task.didReceiveResponse(response);
    task.didReceiveData(*bytes);
    task.didFinish();
}

// ------------------------------------------------------------------ delegate

WebAppDelegate::WebAppDelegate(RuntimePlatform& platform, OrvoCore::Registry registry)
    : registry(std::move(registry)),
      platform_(platform),
      notifications_(platform),
      titleBar_(platform, *this),
      chrome_(platform, *this),
      downloads_(platform),
      popups_(platform),
      dockBadge_(platform, *this, this->registry),
      menuBarItem_(platform, *this),
      debug_(platform, *this),
      events_([this] { return webView_.get(); }),
      refresh_(platform, *this, this->registry) {}

// Members go in reverse order: the observations before the views they watch.
WebAppDelegate::~WebAppDelegate() = default;

// --- Start-up --------------------------------------------------------------------------

void WebAppDelegate::applicationWillFinishLaunching() {
    auto loaded = loadRecord();
    Application& application = platform_.application();
    if (!loaded) {
        // record_ stays empty on this path, which is what later keeps
        // applicationDidFinishLaunching from building a menu or a window. The process ends with
        // status 1 once the alert is answered.
        application.runModalAlert(
            {"This app can't open",
             "Its settings are missing or damaged. Remove it and install it again from Orvo."},
            [&application] { application.exit(1); });
        return;
    }
    record_ = std::move(loaded);
    // The application keeps this handler, so a strong pointer in it would hold the delegate alive,
    // and a plain one could dangle.
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    application.handleOpenURLs([weak](const std::string& address) {
        if (auto self = weak.lock()) self->handleURL(address);
    });
}

std::optional<AppRecord> WebAppDelegate::loadRecord() const {
    const auto resources = platform_.host().resourcesFolder();
    if (!resources) return std::nullopt;
    const auto file = *resources / "app.json";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const auto bytes = Platform::Files::read(file);
    if (!bytes) return std::nullopt;
    // The bundle's record is the gate: it must be readable before the registry is asked, so a good
    // registry copy does not rescue a damaged bundle. It also supplies the id the registry is
    // searched by.
    auto bundled = AppRecord::fromJSON(*bytes);
    if (!bundled) return std::nullopt;
    // One check serves both records, because a registry copy is accepted below only with the
    // identical start address.
    if (!Platform::Url::parse(bundled->startURL)) return std::nullopt;
    // The registry's copy is newer (a refresh rewrites it) but only counts for the same
    // start address, compared as exact text, and the same kind.
    if (auto stored = registry.get(bundled->id);
        stored && stored->startURL == bundled->startURL && stored->kind == bundled->kind)
        return stored;
    // Reached when the registry has no entry for the id, or has one with another start address or
    // kind.
    return bundled;
}

void WebAppDelegate::applicationDidFinishLaunching() {
    // Without a record the app is on its way out (the alert is open).
    if (!record_) return;
    buildMenu();
    UserNotifications& notifications = platform_.userNotifications();
    notifications.setEvents(this);
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    MainQueue& queue = platform_.mainQueue();
    const AppRecord current = *record_;
    // The answer may come on another thread: it reads only its own copy of the record,
    // then moves to the main queue.
    notifications.getAuthorization([weak, current, &queue](NotificationAuthorization authorization) {
        const std::string permission = pagePermission(current, authorization);
        // The weak pointer is locked inside the posted step, not on the answering thread, so that
        // thread never holds the delegate alive or ends it.
        queue.post([weak, permission] {
            if (auto self = weak.lock()) self->buildWindow(permission);
        });
    });
}

bool WebAppDelegate::applicationShouldHandleReopen(bool) {
    // Closing does not release the window, so the same one comes back here with its web view.
    // Before the permission answer has arrived there is no window, and the app is just activated.
    if (window_) window_->makeKeyAndOrderFront();
    platform_.application().activateIgnoringOtherApps();
    return true;
}

std::string WebAppDelegate::pagePermission(const AppRecord& record, NotificationAuthorization authorization) {
    // The record's own grant comes first: without it the page sees "denied" even when the system's
    // answer is Authorized.
    if (!record.allows(Capability::notifications)) return "denied";
    switch (authorization) {
        case NotificationAuthorization::Authorized:
        case NotificationAuthorization::Provisional: return "granted";
        case NotificationAuthorization::Denied: return "denied";
        // An undecided answer, or a value not named above, leaves the page at "default".
        default: return "default";
    }
}

// --- Main window and web view -------------------------------------------------------

void WebAppDelegate::buildWindow(const std::string& newPermission) {
    // A second call does nothing, so the window and the view that others point to are not
    // replaced.
    if (!record_ || window_) return;
    // This comes before installPolyfill, which reads the permission back through permission() to
    // write it into the page script.
    notifications_.windowBuilt(newPermission);

    WebViewConfiguration configuration;
    // Lowercasing gives two spellings of one UUID the same data store. An id that is not a UUID
    // leaves the field at its default.
    if (Platform::Random::isUuid(record_->id))
        configuration.websiteDataStore = Platform::Text::asciiLowercased(record_->id);
    configuration.applicationNameForUserAgent = std::string(userAgentApplicationName);
    configuration.elementFullscreenEnabled = true;
    // A script that opens a sized window gets its popup, clicked or not.
    configuration.javaScriptCanOpenWindowsAutomatically = true;
    configuration.messageHandlerName = std::string(bridgeName);
    // A plain pointer is enough here: the delegate owns the web view made from this configuration.
    configuration.messageHandler = this;
    // Packaged pages are read from the "app" folder beside app.json. Remote apps get no handler
    // for the scheme.
    if (record_->kind == OrvoCore::AppKind::packaged) {
        if (const auto resources = platform_.host().resourcesFolder())
            configuration.schemeHandlers.emplace_back(std::string(packagedScheme),
                                                      std::make_shared<PackagedSchemeHandler>(*resources / "app"));
    }

    webView_ = platform_.createWebView(configuration);
    webView_->setEvents(this);
    webView_->setAllowsBackForwardGestures(true);
    webView_->setInspectable(true);

    // Each side is raised to its minimum on its own: a record asking for 200 by 900 gets a window
    // of 320 by 900.
    WindowSpec spec;
    spec.contentSize =
        Size{std::max(record_->window.width, minimumWidth), std::max(record_->window.height, minimumHeight)};
    spec.titled = spec.closable = spec.miniaturizable = spec.resizable = true;
    window_ = platform_.createWindow(spec);
    window_->setTitle(record_->name);
    window_->setEvents(this);
    // window_ owns the window, so closing must not free it; reopening the app and the menu-bar
    // item can then still use the pointer.
    window_->setReleasedWhenClosed(false);
    window_->setTitlebarTransparent(true);
    window_->setContent(*webView_);

    applyTitleBar();
    // The scripts must be in place before the load further down, or the first document would start
    // without the page API.
    installPolyfill();

    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    auto chrome = [weak] {
        if (auto self = weak.lock()) self->applyChrome();
    };
    // The tokens live in a member declared after the window and the view, so they are destroyed
    // before the objects they watch.
    observations_.clear();
    observations_.push_back(webView_->observe(WebViewProperty::ThemeColor, chrome));
    observations_.push_back(webView_->observe(WebViewProperty::UnderPageBackgroundColor, chrome));
    observations_.push_back(platform_.application().observeAppearance(chrome));
    // A missing title is passed on as empty text, so the badge code hears of that change as well.
    observations_.push_back(webView_->observe(WebViewProperty::Title, [weak] {
        auto self = weak.lock();
        if (!self || !self->webView_) return;
        self->badge(self->webView_->title().value_or(""));
    }));

    // Sets the chrome once for the start; the observers above repeat it when the theme colour, the
    // page background or the system appearance changes.
    applyChrome();
    // A frame saved by an earlier run replaces the centred one.
    window_->center();
    window_->setFrameAutosaveName(std::string(frameAutosaveName));
    window_->makeKeyAndOrderFront();
    platform_.application().activateIgnoringOtherApps();

    if (const auto start = Platform::Url::parse(record_->startURL)) webView_->load(start->text(), requestTimeout);
    // The refresh's requests and its worker wait until the first page has ended loading:
    // the page does not need them to show.
    refreshAfterFirstLoad_ = true;
    if (debug()) listenForDebug();
}

// --- Menus and page actions ----------------------------------------------------------

MenuBar WebAppDelegate::mainMenu(const std::string& appName) {
    // Items made by this helper carry a StandardAction and no action name, unlike those of the
    // next helper, whose names come back through menuAction.
    auto standard = [](std::string title, std::string key, Modifier modifiers, StandardAction action) {
        MenuItem item;
        item.title = std::move(title);
        item.keyEquivalent = std::move(key);
        item.modifiers = modifiers;
        item.standardAction = action;
        return item;
    };
    // The action text must equal a key of the map in menuAction; an item with an unknown name
    // would show in the menu but do nothing.
    auto own = [](std::string title, std::string key, Modifier modifiers, std::string action) {
        MenuItem item;
        item.title = std::move(title);
        item.keyEquivalent = std::move(key);
        item.modifiers = modifiers;
        item.action = std::move(action);
        return item;
    };
    const Modifier cmd = Modifier::Command;
    // Some keys are shared and differ only in their modifiers: "h" is Hide with Command, Hide
    // Others with Option added and Home with Shift added. Check these combinations before adding
    // an item. "Zoom" in the Window menu acts on the window and has no key, while the View menu's
    // entries scale the page.
    return {
        Menu{appName,
             {standard("Hide " + appName, "h", cmd, StandardAction::Hide),
              standard("Hide Others", "h", cmd | Modifier::Option, StandardAction::HideOthers),
              MenuItem::separator(),
              standard("Quit " + appName, "q", cmd, StandardAction::Quit)}},
        Menu{"Edit",
             {standard("Undo", "z", cmd, StandardAction::Undo),
              standard("Redo", "z", cmd | Modifier::Shift, StandardAction::Redo),
              MenuItem::separator(),
              standard("Cut", "x", cmd, StandardAction::Cut),
              standard("Copy", "c", cmd, StandardAction::Copy),
              standard("Paste", "v", cmd, StandardAction::Paste),
              standard("Select All", "a", cmd, StandardAction::SelectAll)}},
        Menu{"View",
             {own("Reload", "r", cmd, "reloadPage"),
              own("Back", "[", cmd, "goBack"),
              own("Forward", "]", cmd, "goForward"),
              own("Home", "h", cmd | Modifier::Shift, "goHome"),
              MenuItem::separator(),
              own("Actual Size", "0", cmd, "zoomReset"),
              own("Zoom In", "+", cmd, "zoomIn"),
              own("Zoom Out", "-", cmd, "zoomOut"),
              MenuItem::separator(),
              own("Open Page in Browser", "o", cmd | Modifier::Shift, "openInBrowser")}},
        Menu{"Window",
             {standard("Minimize", "m", cmd, StandardAction::Minimize),
              standard("Zoom", "", cmd, StandardAction::Zoom),
              standard("Close", "w", cmd, StandardAction::Close)}},
    };
}

void WebAppDelegate::buildMenu() {
    // The app's name appears in the menu titles, so the record must be loaded first.
    if (!record_) return;
    platform_.application().setMainMenu(mainMenu(record_->name));
}

void WebAppDelegate::menuAction(const std::string& action, const std::optional<std::string>& attached) {
    // The menu-bar item's page entries carry the id the page gave them.
    if (action == trayPickAction) return trayItemPicked(attached);
    if (action == openFromTrayAction) return openFromTray();
    using Action = void (WebAppDelegate::*)();
    // Built once, on the first call that gets this far. A new page action needs an entry here and
    // an item in mainMenu with the same name.
    static const std::map<std::string, Action, std::less<>> actions{
        {"reloadPage", &WebAppDelegate::reloadPage}, {"goBack", &WebAppDelegate::goBack},
        {"goForward", &WebAppDelegate::goForward},   {"goHome", &WebAppDelegate::goHome},
        {"zoomReset", &WebAppDelegate::zoomReset},   {"zoomIn", &WebAppDelegate::zoomIn},
        {"zoomOut", &WebAppDelegate::zoomOut},       {"openInBrowser", &WebAppDelegate::openInBrowser},
    };
    if (auto it = actions.find(action); it != actions.end()) (this->*(it->second))();
}

void WebAppDelegate::reloadPage() {
    // The menu is up before the window is built, so a choice can arrive while there is no web view
    // yet; the other page actions check for the same reason.
    if (webView_) webView_->reload();
}

void WebAppDelegate::goBack() {
    if (webView_) webView_->goBack();
}

void WebAppDelegate::goForward() {
    if (webView_) webView_->goForward();
}

void WebAppDelegate::goHome() {
    if (!webView_ || !record_) return;
    // Loads the address afresh instead of walking back through the history, and takes it from the
    // record as it is now.
    if (const auto start = Platform::Url::parse(record_->startURL)) webView_->load(start->text(), requestTimeout);
}

void WebAppDelegate::zoomReset() {
    if (webView_) webView_->setPageZoom(1.0);
}

void WebAppDelegate::zoomIn() {
    // The limit is applied after the step: from 2.95 the sum is 3.05, and the page gets 3.0.
    // Zooming out works the same way at the lower end, where 0.55 becomes 0.5.
    if (webView_) webView_->setPageZoom(std::min(webView_->pageZoom() + zoomStep, maximumZoom));
}

void WebAppDelegate::zoomOut() {
    if (webView_) webView_->setPageZoom(std::max(webView_->pageZoom() - zoomStep, minimumZoom));
}

void WebAppDelegate::openInBrowser() {
    if (!webView_) return;
    const auto current = webView_->url();
    if (!current) return;
    const auto url = Platform::Url::parse(*current);
    if (!url) return;
    const auto scheme = url->scheme();
    // Other schemes stay inside the app: a packaged page has an "orvo-app" address, which means
    // nothing to a browser, so the command does nothing there.
    if (scheme != "http" && scheme != "https") return;
    platform_.workspace().open(url->text());
}

// --- Page events and the load cycle --------------------------------------------------

void WebAppDelegate::dispatch(std::string_view type, const PagePayload& payload) { events_.dispatch(type, payload); }

void WebAppDelegate::sendInsets() {
    const auto current = insets();
    // The values go through the same integer conversion as in the page script's config, so the
    // page does not see two different numbers for one size.
    dispatch("window", {{"titleBarHeight", Platform::Numbers::clampToInt64(current.titleBarHeight)},
                        {"controlsWidth", Platform::Numbers::clampToInt64(current.controlsWidth)}});
}

void WebAppDelegate::didStartProvisionalNavigation(WebView& view) {
    // Callbacks name the view they concern; one from a view other than the main one must not touch
    // the main page's event state.
    if (&view != webView_.get()) return;
    events_.navigationStarted();
}

void WebAppDelegate::didCommitNavigation(WebView& view) {
    if (&view != webView_.get()) return;
    // Counted at the commit, not at the provisional start: until then the old document is still
    // showing, and a navigation that fails earlier must leave its shortcuts alone.
    ++document_;
    documentShortcuts_.clear();
    if (record_ && record_->window.hidesTitleBar()) applyTitleBar();
}

void WebAppDelegate::didFinishNavigation(WebView& view) {
    if (&view != webView_.get()) return;
    events_.pageLoaded();
    debugDump();
    // This goes before deliverHeld: if the page does not count as ready yet, the event is held and
    // leaves with the others in the next step.
    sendInsets();
    events_.deliverHeld();
    firstLoadEnded();
}

void WebAppDelegate::firstLoadEnded() {
    if (!refreshAfterFirstLoad_) return;
    // Cleared before the refresh starts, so later loads, or a call made from within it, do not
    // start another. Only buildWindow sets the flag, and it builds just once.
    refreshAfterFirstLoad_ = false;
    refreshDefinition();
}

}  // namespace OrvoRuntime
