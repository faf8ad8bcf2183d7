#pragma once
// The web-app runtime: the process of one installed web app. The stub launcher calls
// `orvo_runtime_main`; from there the runtime starts the application, loads the app's
// record, builds the menus, the window and its web view, and answers the platform's
// callbacks through the one WebAppDelegate of the process.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Badge.hpp"
#include "OrvoRuntime/Bridge.hpp"
#include "OrvoRuntime/Chrome.hpp"
#include "OrvoRuntime/Debug.hpp"
#include "OrvoRuntime/Downloads.hpp"
#include "OrvoRuntime/Navigation.hpp"
#include "OrvoRuntime/Notifications.hpp"
#include "OrvoRuntime/PageEvents.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "OrvoRuntime/Refresh.hpp"
#include "OrvoRuntime/StatusMenu.hpp"
#include "OrvoRuntime/TitleBar.hpp"
#include "Platform/Url.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The library's entry point, exported under this plain name: runs the web app of the
// bundle the process runs in. It ends the process when the app quits.
extern "C" ORVO_EXPORT void orvo_runtime_main(void);

namespace OrvoRuntime {

// Starts the application with a new WebAppDelegate and runs its event loop on the
// calling (main) thread, on the platform this process should use; ends the process with
// the app's exit status. That platform is the desktop one (GTK and WebKitGTK, the module
// DesktopModule.hpp names) on the display named by DISPLAY or WAYLAND_DISPLAY. Only when
// ORVO_HEADLESS is "1" (tests ask for it), the headless one, which serves packaged pages
// through their scheme handler, answers alerts at once (their text goes to standard
// error), and writes its journal to the file named by ORVO_HEADLESS_JOURNAL when that is
// set. Without a graphical session, or when the desktop platform cannot be loaded, it
// says so on standard error and ends the process with status 1.
void orvoRuntimeMain();

// The same on a given platform and registry, returning the exit status when the event
// loop ends instead of ending the process. WebAppDelegate::shared holds the delegate.
int runWebApp(RuntimePlatform& platform, OrvoCore::Registry registry);

// The app of this process from start to end: runWebApp on the user's registry, then its
// background work ended and a badge count still waiting stored. Returns the exit status.
// `platform` must live until the process ends: windows and views the delegate keeps
// until the very end still refer to it.
int runProcessApp(RuntimePlatform& platform);

// The process's arguments after the program name.
std::vector<std::string> processArguments();

// ------------------------------------------------------------------ packaged files

// Serves a packaged app's folder under the "orvo-app" scheme: the request's path names a
// file inside `root` (an empty path or "/" gives "index.html"); every failure — no
// address, a path leaving the folder, a file that is missing or not a regular file — is
// the missing-file error.
class PackagedSchemeHandler final : public SchemeHandler {
public:
    explicit PackagedSchemeHandler(std::filesystem::path root) : root_(std::move(root)) {}
    PackagedSchemeHandler() = delete;

    const std::filesystem::path& root() const { return root_; }

    // Every task is answered completely here.
    void startTask(const WebView& view, SchemeTask& task) override;

private:
    const std::filesystem::path root_;
};

// ------------------------------------------------------------------ the delegate

// A browser sign-in the page started: the address opened and when.
struct SignIn {
    Platform::Url url;
    Platform::Date at;
};

// The browser sign-in the page started last ("auth.start"). For 600 seconds after it, a
// return through the app's own scheme may come back to its address's origin; it is never
// cleared.
class SignInWindow {
public:
    static constexpr double seconds = 600;

    void started(Platform::Url url, Platform::Date at) { current_ = SignIn{std::move(url), at}; }
    // The address a return may come back to at `now`; absent when no sign-in started or
    // the last one is too old.
    std::optional<Platform::Url> origin(Platform::Date now) const {
        if (!current_ || now.secondsSince1970 - current_->at.secondsSince1970 >= seconds) return std::nullopt;
        return current_->url;
    }
    const std::optional<SignIn>& current() const { return current_; }

private:
    std::optional<SignIn> current_;
};

// The runtime's one central object: the application's delegate, the main window's and
// main web view's, the page bridge's handler and the notification centre's. It owns the
// app's record, the main window and its web view, and routes the platform's callbacks to
// the features (title bar, chrome colours, downloads, popups, notifications, Dock badge,
// menu-bar item, debug channel, page events, sign-in, definition refresh), which keep
// their own state and read the shared parts through AppParts. On the main thread only.
// Make it with std::make_shared: its observers hold it weakly.
class WebAppDelegate final : public AppParts,
                             public AppEvents,
                             public WindowEvents,
                             public WebViewEvents,
                             public ScriptMessageHandler,
                             public UserNotificationEvents,
                             public std::enable_shared_from_this<WebAppDelegate> {
public:
    // Fixed values of the main window and web view.
    static constexpr std::string_view userAgentApplicationName = "Version/18.0 Safari/605.1.15";
    static constexpr std::string_view bridgeName = "orvo";
    static constexpr std::string_view packagedScheme = "orvo-app";
    static constexpr std::string_view frameAutosaveName = "OrvoMainWindow";
    static constexpr double minimumWidth = 320;
    static constexpr double minimumHeight = 240;
    static constexpr std::chrono::seconds requestTimeout{60};
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 3.0;
    static constexpr double zoomStep = 0.1;
    static constexpr std::chrono::milliseconds badgeWriteInterval = DockBadge::writeInterval;

    WebAppDelegate(RuntimePlatform& platform, OrvoCore::Registry registry);
    ~WebAppDelegate() override;
    WebAppDelegate(const WebAppDelegate&) = delete;
    WebAppDelegate& operator=(const WebAppDelegate&) = delete;

    const OrvoCore::Registry registry;

    // The process's one delegate, kept for the life of the process.
    static std::shared_ptr<WebAppDelegate> shared;

    RuntimePlatform& platform() const { return platform_; }
    // The shared parts, read only.
    const std::optional<OrvoCore::AppRecord>& record() const override { return record_; }
    Window* window() const override { return window_.get(); }
    WebView* webView() const override { return webView_.get(); }
    // Runs the app with this record from now on, as start-up and a definition refresh do;
    // what changed shows where the features next apply it.
    void setRecord(OrvoCore::AppRecord record) { record_ = std::move(record); }
    // The notification permission the page was built with.
    const std::string& permission() const { return notifications_.permission(); }
    // Whether ORVO_DEBUG is "1" (read once).
    bool debug() const { return debug_.enabled(); }
    // Writes the line to the system log, only when debug() is true.
    void debugLog(std::string_view line) const;

    // --- Start-up ---
    void applicationWillFinishLaunching() override;
    // The record of the bundle's "Resources/app.json", or the registry's copy of it when
    // that has the same start address (exact text) and kind; absent when the bundle's
    // record is missing, unreadable or its start address does not parse.
    std::optional<OrvoCore::AppRecord> loadRecord() const;
    void applicationDidFinishLaunching() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    // The notification permission the page sees: "denied" when the record does not
    // allow notifications, else by the system's answer ("granted", "denied", "default").
    static std::string pagePermission(const OrvoCore::AppRecord& record, NotificationAuthorization authorization);

    // --- Main window and web view ---
    void buildWindow(const std::string& permission);
    // Page scripts, window chrome, title badge, definition refresh and debug requests
    // hook in here.
    void applyTitleBar();
    void installPolyfill();
    void applyChrome();
    void badge(const std::string& title);
    void refreshDefinition();
    // The main web view's first load ended (finished, failed, or its page process ended):
    // the definition refresh the window's build set waiting starts now.
    void firstLoadEnded();
    void listenForDebug();
    void debugDump();

    // --- Title bar geometry ---
    bool hidesTitleBar() const;
    std::optional<OrvoCore::TrafficLights> trafficLights();
    OrvoCore::WindowInsets insets();
    // Moves the window buttons to `trafficLights` and fits the title-bar strip to them.
    void placeTrafficLights();
    // The title bar's state, read only.
    const TitleBar& titleBar() const { return titleBar_; }
    // The page asked for this colour as its ground ("window.background"): the chrome takes it.
    void setPageGround(Color colour);
    // The colours' state, read only.
    const WindowChrome& chrome() const { return chrome_; }
    // Starts moving the window from the last left mouse-down; whether a move started.
    bool dragWindow();
    // What the user's setting says a double click on the title bar does.
    void titleBarDoubleClick();
    void windowDidEnterFullScreen() override;
    void windowDidExitFullScreen() override;
    void windowDidResize() override;

    // --- Navigation, new windows, downloads, page dialogs and failed loads ---
    NavigationPolicy decidePolicyForAction(WebView& view, const NavigationAction& action) override;
    NavigationPolicy decidePolicyForResponse(WebView& view, const NavigationResponse& response) override;
    // Same window, browser or popup, as the app's scope decides; the popup's view or nullptr.
    WebView* createWebView(WebView& opener, const NewWindowRequest& request) override;
    void downloadDidStart(WebView& view, Download& download) override;
    void decideDownloadDestination(Download& download, const std::string& suggestedName,
                                   std::function<void(std::optional<std::filesystem::path>)> done) override;
    void downloadDidFinish(Download& download) override;
    void downloadDidFail(Download& download, const std::string& description) override;
    void didFailNavigation(WebView& view, const NavigationError& error, bool provisional) override;
    void webContentProcessDidTerminate(WebView& view) override;
    void runAlertPanel(WebView& view, const std::string& message, std::function<void()> done) override;
    void runConfirmPanel(WebView& view, const std::string& message, std::function<void(bool)> done) override;
    void runPromptPanel(WebView& view, const std::string& prompt, const std::optional<std::string>& defaultText,
                        std::function<void(std::optional<std::string>)> done) override;
    void runOpenPanel(WebView& view, const OpenPanelOptions& options, std::function<void(OpenPanelResult)> done) override;
    void decideMediaCapture(WebView& view, const std::string& origin, MediaCaptureType type,
                            std::function<void(MediaCaptureDecision)> done) override;
    // The page shown in place of one that could not be loaded.
    static std::string failurePage(std::string_view appName, std::string_view errorDescription,
                                   std::string_view startURL);
    // The downloads under way, read only.
    const Downloads& downloads() const { return downloads_; }
    // The popup windows open now, oldest first.
    const std::vector<std::shared_ptr<PopupWindow>>& popups() const { return popups_.windows(); }

    // --- Menus and page actions ---
    // The main menu for an app of this name.
    static MenuBar mainMenu(const std::string& appName);
    void buildMenu();
    void menuAction(const std::string& action, const std::optional<std::string>& attached) override;
    void reloadPage();
    void goBack();
    void goForward();
    void goHome();
    void zoomReset();
    void zoomIn();
    void zoomOut();
    void openInBrowser();

    // --- Page events and the load cycle ---
    // Sends the event to the page now when it is ready, else holds it (PageEvents).
    void dispatch(std::string_view type, const PagePayload& payload);
    const PageEvents& pageEvents() const { return events_; }
    // The page's global shortcuts (their hot-key names) that the document shown now was
    // told are registered, and the number of that document, which changes with each new
    // one: a page that loads again holds none until it registers them again.
    std::set<std::string>& documentShortcuts() { return documentShortcuts_; }
    std::uint64_t document() const { return document_; }
    void sendInsets();
    void didStartProvisionalNavigation(WebView& view) override;
    void didCommitNavigation(WebView& view) override;
    void didFinishNavigation(WebView& view) override;

    // --- Definition refresh and the debug channel ---
    // Debug requests arrive as this cross-process notice.
    static constexpr std::string_view debugNotification = "io.nimbrel.orvo.app.debug";
    // What the page summary for ORVO_DEBUG_DUMP evaluates: title, address and up to 300
    // characters of the body's text, one per line.
    static constexpr std::string_view pageSummaryScript =
        "[document.title, location.href, document.body ? document.body.innerText.replace(/\\s+/g, ' ').slice(0, "
        "300) : ''].join('\\n')";
    static constexpr std::chrono::seconds pageSummaryDelay{6};
    // Handles one debug request: its details as a JSON object with "app", "out" and
    // "snap" or "js".
    void handleDebugRequest(const std::string& userInfoJson);
    // The answer written for a script run by a debug request.
    static std::string debugAnswer(const ScriptResult& result);
    // Merges a record made from the site's re-read definition into the app's record,
    // saves it, tells the host and re-applies what changed. `start` is the record the
    // refresh started from.
    void applyRefreshedRecord(const OrvoCore::AppRecord& start, const OrvoCore::AppRecord& fresh);
    // Whether a definition refresh is still reading the site.
    bool refreshing() const;
    // Cancels a running refresh and waits for its worker; the process does so when its
    // event loop has ended, before it tears down what the worker uses.
    void endRefresh();
    // --- Dock badge ---
    // "badge.set": a count, or absent for a badge without a number.
    void setBadge(std::optional<std::int64_t> count);
    // Stores the badge number a burst of changes left waiting, and tells the host; the
    // process does so too when its event loop has ended.
    void storePendingBadge();
    // The badge's state, read only.
    const DockBadge& dockBadge() const { return dockBadge_; }

    // --- Addresses the system asks the app to open ---
    void handleURL(const std::string& address);
    // The page started a browser sign-in at this address ("auth.start").
    void signInStarted(const Platform::Url& url) { signIn_.started(url, platform_.mainQueue().now()); }
    const SignInWindow& signIn() const { return signIn_; }

    // --- Page bridge ---
    // Accepts a message only from the top frame of the main web view and from a page
    // inside the scope ("auth.start" also from an https page outside it), then performs
    // its method; exactly one reply per message.
    void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;

    // --- Notifications ---
    // The user clicked a notification: the window comes forward and the page gets
    // "notificationclick" with the notification's id.
    void didReceiveResponse(const std::string& identifier, const std::optional<std::string>& userInfoId,
                            std::function<void()> done) override;

    // --- Menu-bar item ---
    // The runtime actions of the item's menu entries.
    static constexpr std::string_view trayPickAction = MenuBarItem::pickAction;
    static constexpr std::string_view openFromTrayAction = MenuBarItem::openAction;
    // Creates, rebuilds or (with "clear") removes the item from the page's description.
    void setTray(const Platform::Json::Value& description);
    // A page entry of the item's menu was chosen: "tray" with its id.
    void trayItemPicked(const std::optional<std::string>& id);
    void openFromTray();
    // The progress ring for a progress (clamped to 0...1; not a number counts as 0).
    static RingImage ring(double progress);
    // The menu-bar item's state, read only.
    const MenuBarItem& menuBarItem() const { return menuBarItem_; }

private:
    RuntimePlatform& platform_;
    // The shared parts, then the features that read them; members end in reverse order,
    // so the features (and their observations) go before the views they watch.
    std::optional<OrvoCore::AppRecord> record_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<WebView> webView_;
    PageNotifications notifications_;
    TitleBar titleBar_;
    WindowChrome chrome_;
    Downloads downloads_;
    Popups popups_;
    DockBadge dockBadge_;
    MenuBarItem menuBarItem_;
    DebugChannel debug_;
    std::vector<ObservationToken> observations_;
    PageEvents events_;
    std::set<std::string> documentShortcuts_;
    std::uint64_t document_ = 0;
    SignInWindow signIn_;
    bool refreshAfterFirstLoad_ = false;
    // Last, so that it goes first: ending it cancels and waits for its worker.
    DefinitionRefresh refresh_;
};

}  // namespace OrvoRuntime
