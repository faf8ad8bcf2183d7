#pragma once
// The web-app runtime: the process of one installed web app. The stub launcher calls
// `orvo_runtime_main`; from there the runtime starts the application, loads the app's
// record, builds the menus, the window and its web view, and answers the platform's
// callbacks through the one WebAppDelegate of the process.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "Platform/Url.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The library's entry point, exported under this plain name: runs the web app of the
// bundle the process runs in. It ends the process when the app quits.
extern "C" __attribute__((visibility("default"))) void orvo_runtime_main(void);

namespace OrvoRuntime {

// Starts the application with a new WebAppDelegate and runs its event loop on the
// calling (main) thread, on the platform this process should use; ends the process with
// the app's exit status.
void orvoRuntimeMain();

// The same on a given platform and registry, returning the exit status when the event
// loop ends instead of ending the process. WebAppDelegate::shared holds the delegate.
int runWebApp(RuntimePlatform& platform, OrvoCore::Registry registry);

// The platform for this process. Until a desktop platform exists, the headless one:
// it serves packaged pages through their scheme handler, answers alerts at once (their
// text goes to standard error), and writes its journal to the file named by
// ORVO_HEADLESS_JOURNAL when that is set.
std::unique_ptr<RuntimePlatform> makeDefaultPlatform();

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

    void startTask(const WebView& view, SchemeTask& task) override;
    // Every task is answered completely inside startTask.
    void stopTask(const WebView& view, SchemeTask& task) override {}

private:
    const std::filesystem::path root_;
};

// ------------------------------------------------------------------ the delegate

class PopupWindow;

// A page event's payload: text keys with text or integer values.
using PagePayload = std::map<std::string, std::variant<std::string, std::int64_t>>;

// A browser sign-in the page started: the address opened and when.
struct SignIn {
    Platform::Url url;
    Platform::Date at;
};

// The runtime's one central object: the application's delegate, the main window's and
// main web view's, the page bridge's handler and the notification centre's. Every part
// of the runtime reads and changes its state, on the main thread only. Make it with
// std::make_shared: its observers hold it weakly.
class WebAppDelegate final : public AppEvents,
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

    WebAppDelegate(RuntimePlatform& platform, OrvoCore::Registry registry);
    ~WebAppDelegate() override;
    WebAppDelegate(const WebAppDelegate&) = delete;
    WebAppDelegate& operator=(const WebAppDelegate&) = delete;

    // --- State, in this order ---
    std::optional<OrvoCore::AppRecord> record;
    std::unique_ptr<Window> window;
    std::unique_ptr<WebView> webView;
    std::unique_ptr<StatusItem> statusItem;
    std::vector<std::shared_ptr<PopupWindow>> popups;
    std::optional<MouseDown> lastMouseDown;
    std::optional<SignIn> signIn;
    std::optional<double> systemLightsX;
    std::int64_t titleBadge = 0;
    std::optional<Color> pageGround;
    std::string permission = "default";
    ObservationToken mouseMonitor;
    ObservationToken lightsObserver;
    bool placingLights = false;
    std::vector<std::pair<std::string, PagePayload>> pendingEvents;
    bool pageReady = false;
    std::vector<ObservationToken> observations;
    const OrvoCore::Registry registry;

    // The process's one delegate, kept for the life of the process.
    static std::shared_ptr<WebAppDelegate> shared;

    RuntimePlatform& platform() const { return platform_; }
    // Whether ORVO_DEBUG is "1" (read once).
    bool debug() const { return debug_; }
    // The record's scope as an address, else its start address.
    std::optional<Platform::Url> scopeURL() const;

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
    void listenForDebug();
    void debugDump();

    // --- Title bar geometry ---
    bool hidesTitleBar() const;
    std::optional<OrvoCore::TrafficLights> trafficLights();
    OrvoCore::WindowInsets insets();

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
    // Sends the event to the page now when it is ready, else queues it.
    void dispatch(std::string_view type, const PagePayload& payload);
    void sendInsets();
    void didStartProvisionalNavigation(WebView& view) override;
    void didCommitNavigation(WebView& view) override;
    void didFinishNavigation(WebView& view) override;
    // The script that delivers one event to the page; absent when the payload cannot be
    // written as JSON.
    static std::optional<std::string> dispatchScript(std::string_view type, const PagePayload& payload);

    // --- Addresses the system asks the app to open ---
    void handleURL(const std::string& address);

    // --- Page bridge ---
    void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;

private:
    RuntimePlatform& platform_;
    const bool debug_;
};

}  // namespace OrvoRuntime
