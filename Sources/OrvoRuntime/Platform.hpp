#pragma once
// The runtime's view of the desktop it runs on: the application and its main queue,
// windows, web views, alerts, opening addresses elsewhere, cross-process notices and
// the few host settings the runtime reads. The runtime's logic is written against
// these classes only; an implementation maps them onto a real toolkit and web engine
// (or plays them in-process for tests, see Headless.hpp).
//
// Two kinds of classes live here:
//   - services the platform implements (RuntimePlatform, MainQueue, Application,
//     Window, WebView, SchemeTask, ...);
//   - callbacks the runtime implements and hands to the platform (AppEvents,
//     WindowEvents, WebViewEvents, ScriptMessageHandler, SchemeHandler, ...).
// Everything is called on the main thread unless a comment says otherwise, and every
// callback is delivered on the main thread.
#include "Platform/Date.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/HotkeyService.hpp"
#include "Platform/Json.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvoRuntime {

// ------------------------------------------------------------------ values

// An sRGB colour, components from 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// Geometry as the platform's: points, sizes and rectangles in points.
using Point = Platform::Point;
using Size = Platform::Size;
using Rect = Platform::Rect;

enum class Appearance { Light, Dark };

// What observing something gives back; destroying it ends the observation.
class Observation {
public:
    virtual ~Observation() = default;
};
using ObservationToken = std::unique_ptr<Observation>;

// ------------------------------------------------------------------ main queue

// The main thread's queue of work. `post` and `postAfter` may be called from any
// thread; the work always runs on the main thread, in the order it was posted (timed
// work in the order it falls due).
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
    virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // The current wall-clock time.
    virtual Platform::Date now() const = 0;
};

// ------------------------------------------------------------------ host services

class HostServices {
public:
    virtual ~HostServices() = default;
    // A variable of the process environment.
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    // The user's setting for a double click on a window title bar, in the words
    // "Maximize" (or any other word: zoom), "Minimize" or "None"; absent when unset.
    virtual std::optional<std::string> titleBarDoubleClickSetting() const = 0;
    // The "Resources" folder of the bundle the process runs in; absent outside a bundle.
    virtual std::optional<std::filesystem::path> resourcesFolder() const = 0;
    // Arguments the process was started with, after the program name (an address that
    // opened the app may arrive here).
    virtual std::vector<std::string> launchArguments() const = 0;
    // The user's downloads folder.
    virtual std::filesystem::path downloadsFolder() const = 0;
    // Writes one line to the system log (the caller decides whether to log at all).
    virtual void log(std::string_view line) = 0;
};

// ------------------------------------------------------------------ menus

// Modifier keys of a key equivalent; Command is the platform's primary modifier
// (Control on Linux desktops).
enum class Modifier : unsigned {
    None = 0,
    Command = 1u << 0,
    Option = 1u << 1,
    Shift = 1u << 2,
    Control = 1u << 3,
};
constexpr Modifier operator|(Modifier a, Modifier b) {
    return static_cast<Modifier>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasModifier(Modifier set, Modifier m) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(m)) != 0;
}

// Actions the platform itself answers (the focused web view or window, or the
// application), without the runtime's involvement.
enum class StandardAction {
    Hide, HideOthers, Quit,
    Undo, Redo, Cut, Copy, Paste, SelectAll,
    Minimize, Zoom, Close,
};

struct MenuItem {
    std::string title;
    std::string keyEquivalent;  // one character, or empty for none
    Modifier modifiers = Modifier::None;
    // Either a standard action, or an action of the runtime's own, named here and
    // delivered through AppEvents::menuAction with `attached`.
    std::optional<StandardAction> standardAction;
    std::string action;
    std::optional<std::string> attached;
    bool enabled = true;
    bool isSeparator = false;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// The menu bar: its top-level menus in order.
using MenuBar = std::vector<Menu>;

// ------------------------------------------------------------------ application

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// A left mouse-down seen by the application; `native` keeps what a later window drag
// needs (device, button, time) for the platform that made it.
struct MouseDown {
    std::uintptr_t windowId = 0;
    Point location;
    std::shared_ptr<const void> native;
};

// Callbacks of the application, answered by the runtime.
class AppEvents {
public:
    virtual ~AppEvents() = default;
    virtual void applicationWillFinishLaunching() = 0;
    virtual void applicationDidFinishLaunching() = 0;
    virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
    // The user opened the app again while it runs (its Dock or launcher icon).
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
    // A menu item with a runtime action was chosen (main menu or status-item menu).
    virtual void menuAction(const std::string& action, const std::optional<std::string>& attached) = 0;
};

struct AlertText {
    std::string message;
    std::string informative;
};

class Application {
public:
    virtual ~Application() = default;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Runs the event loop with `events` as the application's delegate: launching
    // callbacks first, then everything else, until the application quits. Returns the
    // exit status the process should end with.
    virtual int run(AppEvents& events) = 0;
    // Quits the application normally (status 0).
    virtual void terminate() = 0;
    // Ends the process with `status`. Code after this call must not rely on running.
    virtual void exit(int status) = 0;

    // Addresses the system asks the app to open (its own URL scheme). Until a handler is
    // set, such requests are held; setting one delivers the held ones, then every new one.
    virtual void handleOpenURLs(std::function<void(const std::string& address)> handler) = 0;

    virtual void setMainMenu(const MenuBar& menus) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    virtual void hide() = 0;
    virtual void hideOtherApplications() = 0;

    virtual Appearance effectiveAppearance() const = 0;
    // Called on every change of the effective appearance (not for the current value).
    virtual ObservationToken observeAppearance(std::function<void()> changed) = 0;
    virtual void requestUserAttention() = 0;
    // Sets the label of the app's Dock (launcher) badge; absent removes the badge.
    virtual void setDockBadge(const std::optional<std::string>& label) = 0;

    // A modal alert with one default button; `dismissed` runs once it is closed.
    virtual void runModalAlert(const AlertText& text, std::function<void()> dismissed) = 0;

    // Sees every left mouse-down of the application before it is handled.
    virtual ObservationToken monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) = 0;
    virtual bool isLeftMouseButtonDown() const = 0;
};

// ------------------------------------------------------------------ windows

struct WindowSpec {
    Size contentSize;
    bool titled = true;
    bool closable = true;
    bool miniaturizable = true;
    bool resizable = true;
    friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

enum class WindowButton { Close, Minimize, Zoom };

class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void windowDidEnterFullScreen() {}
    virtual void windowDidExitFullScreen() {}
    virtual void windowDidResize() {}
    virtual void windowWillClose() {}
};

struct OpenPanelOptions {
    bool allowsMultipleSelection = false;
    bool canChooseDirectories = false;
    bool canChooseFiles = true;
};
// The chosen files, or absent when the panel was cancelled.
using OpenPanelResult = std::optional<std::vector<std::filesystem::path>>;

struct SheetAlert {
    AlertText text;
    std::vector<std::string> buttons;       // first is the default button
    std::optional<std::string> textField;   // an editable field with this initial text
};
// Which button ended the sheet (index into `buttons`) and the field's final text.
using SheetAlertCompletion = std::function<void(std::size_t button, std::string fieldText)>;

class WebView;

class Window {
public:
    virtual ~Window() = default;
    // Identifies the window in mouse events.
    virtual std::uintptr_t id() const = 0;
    virtual void setEvents(WindowEvents* events) = 0;

    virtual void setTitle(const std::string& title) = 0;
    virtual void setTitleVisible(bool visible) = 0;
    virtual void setTitlebarTransparent(bool transparent) = 0;
    // Whether the content extends below the title bar.
    virtual void setFullSizeContent(bool fullSize) = 0;
    virtual bool isFullScreen() const = 0;
    virtual Rect frame() const = 0;
    // Height of the part of the window the content may use without overlapping the title bar.
    virtual double contentLayoutHeight() const = 0;

    virtual void setContent(WebView& view) = 0;
    // When false, closing the window only hides it, so it can be shown again.
    virtual void setReleasedWhenClosed(bool released) = 0;
    virtual void center() = 0;
    // Moves the window's frame so that its lower-left corner is here (screen points);
    // platforms that cannot place windows leave that to the desktop.
    virtual void setFrameOrigin(Point origin) {}
    // Resizes the window to hold content of this size.
    virtual void setContentSize(Size size) {}
    // The window's frame is restored from, and saved under, this name.
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual bool isVisible() const = 0;
    virtual void close() = 0;
    virtual void zoom() = 0;
    virtual void minimize() = 0;
    // Starts a window move that follows the mouse from this press.
    virtual void performDrag(const MouseDown& press) = 0;

    // Absent: the system's window colour.
    virtual void setBackgroundColor(const std::optional<Color>& color) = 0;
    // Absent: follow the application's appearance.
    virtual void setAppearance(const std::optional<Appearance>& appearance) = 0;
    // The appearance last set; absent when the window follows the application.
    virtual std::optional<Appearance> appearanceSetting() const { return std::nullopt; }

    // The standard window buttons: frames in the button row's coordinates, and the
    // title-bar strip that holds the row.
    virtual std::optional<Rect> buttonFrame(WindowButton button) const = 0;
    virtual void setButtonOrigin(WindowButton button, Point origin) = 0;
    virtual void setButtonRowFrame(Rect frame) = 0;
    virtual std::optional<Rect> titleBarStripFrame() const = 0;
    virtual void setTitleBarStripFrame(Rect frame) = 0;
    // Called (on the main queue) after each change of the strip's frame.
    virtual ObservationToken observeTitleBarStrip(std::function<void()> changed) = 0;

    // Sheets attached to the window.
    virtual void beginSheetAlert(const SheetAlert& alert, SheetAlertCompletion completion) = 0;
    virtual void beginOpenPanelSheet(const OpenPanelOptions& options,
                                     std::function<void(OpenPanelResult)> completion) = 0;
};

// ------------------------------------------------------------------ web views

// A message the page posted to a named handler. The platform guarantees the frame
// and view information: `mainFrame` is true only for the top frame of `webView`.
struct ScriptMessage {
    bool mainFrame = false;
    // The address of the sending frame's request, when known.
    std::optional<std::string> frameURL;
    const WebView* webView = nullptr;
    // The posted value as JSON text (objects, arrays, texts, numbers, booleans, null).
    std::string body;
    // The same value as the platform read it, once; absent when the text is not JSON.
    std::shared_ptr<const Platform::Json::Value> parsedBody;
};

// The answer to one script message: a value or an error text, exactly once. Copies
// share one state; the first answer counts and every later one is ignored.
class ScriptReply {
public:
    // Receives the JSON text of a value, or an error text.
    using Sink = std::function<void(std::optional<std::string> valueJson, std::optional<std::string> error)>;
    explicit ScriptReply(Sink sink);

    void value(std::string json);
    void text(std::string_view text);  // a text value
    void boolean(bool value);
    void error(std::string message);
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) = 0;
};

// The response of a custom-scheme task.
struct SchemeResponse {
    std::string url;
    int statusCode = 200;
    std::string httpVersion = "HTTP/1.1";
    std::vector<std::pair<std::string, std::string>> headers;
};

enum class SchemeError { FileDoesNotExist };

// One request of a custom URL scheme; answered by response, data and finish, or by
// a failure.
class SchemeTask {
public:
    virtual ~SchemeTask() = default;
    virtual std::optional<std::string> requestURL() const = 0;
    virtual void didReceiveResponse(const SchemeResponse& response) = 0;
    virtual void didReceiveData(std::string_view bytes) = 0;
    virtual void didFinish() = 0;
    virtual void didFail(SchemeError error) = 0;
};

class SchemeHandler {
public:
    virtual ~SchemeHandler() = default;
    virtual void startTask(const WebView& view, SchemeTask& task) = 0;
};

enum class NavigationPolicy { Cancel, Allow, Download };

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct NavigationAction {
    std::optional<std::string> url;
    NavigationType type = NavigationType::Other;
    // Whether the navigation targets the main frame; absent when it opens a new window.
    std::optional<bool> targetIsMainFrame;
    bool shouldPerformDownload = false;
    bool userGesture = false;
};

struct NavigationResponse {
    std::optional<std::string> url;
    std::optional<std::string> mimeType;
    bool canShowMIMEType = true;
    bool isForMainFrame = true;
};

enum class NavigationErrorKind { Cancelled, InterruptedByPolicy, Other };

struct NavigationError {
    NavigationErrorKind kind = NavigationErrorKind::Other;
    std::string description;
    std::optional<std::string> failingURL;
};

struct WindowFeatures {
    std::optional<double> width, height;
};

// A page asks for a new window. `prepared` is the engine's own configuration for the
// new view; RuntimePlatform::createWebViewForNewWindow turns it into a web view.
struct NewWindowRequest {
    NavigationAction action;
    WindowFeatures features;
    // Set when the engine tells the features only once the new view is ready to show
    // (WebViewEvents::webViewReadyToShow); `features` is then empty.
    bool featuresLater = false;
    std::shared_ptr<void> prepared;
};

enum class MediaCaptureDecision { Prompt, Grant, Deny };
enum class MediaCaptureType { Camera, Microphone, CameraAndMicrophone };

class Download {
public:
    virtual ~Download() = default;
    virtual std::optional<std::string> sourceURL() const = 0;
    virtual void cancel() = 0;
};

// Callbacks of one web view (navigation and page UI), answered by its owner.
class WebViewEvents {
public:
    virtual ~WebViewEvents() = default;
    // The load cycle of the main frame, in this order: started, committed, finished;
    // or started then failed (provisional), or committed then failed.
    virtual void didStartProvisionalNavigation(WebView& view) {}
    virtual void didCommitNavigation(WebView& view) {}
    virtual void didFinishNavigation(WebView& view) {}
    virtual void didFailNavigation(WebView& view, const NavigationError& error, bool provisional) {}
    virtual void webContentProcessDidTerminate(WebView& view) {}

    virtual NavigationPolicy decidePolicyForAction(WebView& view, const NavigationAction& action) {
        return NavigationPolicy::Allow;
    }
    virtual NavigationPolicy decidePolicyForResponse(WebView& view, const NavigationResponse& response) {
        return NavigationPolicy::Allow;
    }
    // The returned view (owned by the callee) receives the new window's load; nullptr
    // refuses the window.
    virtual WebView* createWebView(WebView& opener, const NewWindowRequest& request) { return nullptr; }
    virtual void webViewDidClose(WebView& view) {}
    // A view made for a page's new window is ready to be shown, with the features the page
    // asked for (called only for requests with `featuresLater`).
    virtual void webViewReadyToShow(WebView& view, const WindowFeatures& features) {}

    // Page dialogs: each completion runs exactly once.
    virtual void runAlertPanel(WebView& view, const std::string& message, std::function<void()> done) { done(); }
    virtual void runConfirmPanel(WebView& view, const std::string& message, std::function<void(bool)> done) {
        done(false);
    }
    virtual void runPromptPanel(WebView& view, const std::string& prompt, const std::optional<std::string>& defaultText,
                                std::function<void(std::optional<std::string>)> done) {
        done(std::nullopt);
    }
    virtual void runOpenPanel(WebView& view, const OpenPanelOptions& options, std::function<void(OpenPanelResult)> done) {
        done(std::nullopt);
    }
    virtual void decideMediaCapture(WebView& view, const std::string& origin, MediaCaptureType type,
                                    std::function<void(MediaCaptureDecision)> done) {
        done(MediaCaptureDecision::Prompt);
    }

    // Downloads started by a navigation decided as Download.
    virtual void downloadDidStart(WebView& view, Download& download) {}
    // Where to write the file; absent cancels the download. A file the owner created there
    // (empty, to reserve the name) is written over.
    virtual void decideDownloadDestination(Download& download, const std::string& suggestedName,
                                           std::function<void(std::optional<std::filesystem::path>)> done) {
        done(std::nullopt);
    }
    virtual void downloadDidFinish(Download& download) {}
    virtual void downloadDidFail(Download& download, const std::string& description) {}
};

enum class UserScriptInjection { AtDocumentStart, AtDocumentEnd };

// Values a web view reports changes of.
enum class WebViewProperty { Title, URL, ThemeColor, UnderPageBackgroundColor };

struct WebViewConfiguration {
    // The persistent website data store for this identifier (a lower-case UUID text);
    // absent: the default store.
    std::optional<std::string> websiteDataStore;
    // Appended to the engine's own user agent.
    std::string applicationNameForUserAgent;
    bool elementFullscreenEnabled = false;
    // Whether the page's scripts may open windows without a click of the user's (the new
    // windows still go through WebViewEvents::createWebView).
    bool javaScriptCanOpenWindowsAutomatically = false;
    // The page's script-message handler with reply, reachable only from the top frame.
    std::optional<std::string> messageHandlerName;
    ScriptMessageHandler* messageHandler = nullptr;
    // Custom URL schemes and their handlers.
    std::vector<std::pair<std::string, std::shared_ptr<SchemeHandler>>> schemeHandlers;
};

// The outcome of a script run in the page: the result as JSON text, or an error text.
struct ScriptResult {
    std::optional<std::string> valueJson;
    std::optional<std::string> error;
};

class WebView {
public:
    virtual ~WebView() = default;
    // The navigation and UI callbacks; nullptr for none.
    virtual void setEvents(WebViewEvents* events) = 0;

    // Loads the address with the default cache policy; the load fails when no answer
    // arrives within `timeout`.
    virtual void load(const std::string& url, std::chrono::seconds timeout) = 0;
    // Shows the markup as a page without a base address of its own.
    virtual void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // Do nothing without such a history entry.
    virtual void goBack() = 0;
    virtual void goForward() = 0;

    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;

    virtual std::optional<std::string> url() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual std::optional<Color> themeColor() const = 0;
    virtual std::optional<Color> underPageBackgroundColor() const = 0;
    // Called after each change (never for the current value).
    virtual ObservationToken observe(WebViewProperty property, std::function<void()> changed) = 0;

    // Whether the view paints its own background, and the colour behind the page.
    virtual void setDrawsBackground(bool draws) = 0;
    virtual void setBackgroundColor(const std::optional<Color>& color) = 0;
    virtual void setAppearance(const std::optional<Appearance>& appearance) = 0;

    // Scripts run in every new document of the main frame, from the next load on.
    virtual void removeAllUserScripts() = 0;
    virtual void addUserScript(const std::string& source, UserScriptInjection when) = 0;

    // Runs a script in the page; the result (if asked for) arrives later.
    virtual void evaluateJavaScript(const std::string& source,
                                    std::function<void(ScriptResult)> completion = nullptr) = 0;
    // Runs the body of an async function and reports what its promise settles to.
    virtual void callAsyncJavaScript(const std::string& body, std::function<void(ScriptResult)> completion) = 0;
    // A PNG picture of the visible page, or an error text.
    virtual void takeSnapshot(std::function<void(std::optional<std::string> png, std::optional<std::string> error)>
                                  completion) = 0;

    virtual void setAllowsBackForwardGestures(bool allows) = 0;
    virtual void setInspectable(bool inspectable) = 0;
};

// ------------------------------------------------------------------ other services

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the address with the user's default handler for it (for http and https,
    // the default browser). False when nothing could open it.
    virtual bool open(const std::string& address) = 0;
};

// Notices between processes of the same user, by name, with a JSON object as details.
// Observers receive only notices that a process of this process's own user posted.
class DistributedNotifications {
public:
    virtual ~DistributedNotifications() = default;
    virtual void post(const std::string& name, const std::string& userInfoJson = "{}") = 0;
    virtual ObservationToken observe(const std::string& name,
                                     std::function<void(const std::string& userInfoJson)> received) = 0;
};

enum class NotificationAuthorization { NotDetermined, Denied, Authorized, Provisional, Ephemeral, Other };

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    // Kept with the notification and handed back when it is clicked.
    std::optional<std::string> userInfoId;
};

class UserNotificationEvents {
public:
    virtual ~UserNotificationEvents() = default;
    // The user clicked a delivered notification; call `done` when handled.
    virtual void didReceiveResponse(const std::string& identifier, const std::optional<std::string>& userInfoId,
                                    std::function<void()> done) {
        done();
    }
};

// The system's user notifications. Answers may arrive on another thread: whoever
// receives them moves to the main queue before touching its state.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    virtual void setEvents(UserNotificationEvents* events) = 0;
    virtual void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) = 0;
    virtual void getAuthorization(std::function<void(NotificationAuthorization)> done) = 0;
    virtual void add(const NotificationRequest& request, std::function<void(std::optional<std::string> error)> done) = 0;
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
};

// What the status item's button shows. The ring image is drawn by the platform from
// its progress (0 to 1); the runtime computes everything else.
struct StatusButton {
    std::optional<double> ringProgress;
    bool imageLeading = true;
    std::string title;
    std::optional<std::string> toolTip;
};

class StatusItem {
public:
    virtual ~StatusItem() = default;
    // Choices of the menu's runtime actions arrive through AppEvents::menuAction.
    virtual void update(const StatusButton& button, const Menu& menu) = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    // A new item of variable length; destroying it removes it from the bar.
    virtual std::unique_ptr<StatusItem> createItem() = 0;
};

// ------------------------------------------------------------------ fetching

// A response body and the address it was finally loaded from (after redirects).
struct Fetched {
    std::string body;
    std::string url;
};

// One web session for reading a site in the background. `get` blocks, so it is called on
// a worker thread, never on the main thread; `cancel` may be called from any thread and
// makes the running and every later `get` give nothing soon.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // The body of a status-200 answer of at most `byteLimit` bytes; nothing otherwise.
    virtual std::optional<Fetched> get(const std::string& address, std::int64_t byteLimit) = 0;
    virtual void cancel() = 0;
};

// ------------------------------------------------------------------ the platform

class RuntimePlatform {
public:
    virtual ~RuntimePlatform() = default;
    virtual MainQueue& mainQueue() = 0;
    virtual HostServices& host() = 0;
    virtual Application& application() = 0;
    virtual Workspace& workspace() = 0;
    virtual DistributedNotifications& distributedNotifications() = 0;
    virtual UserNotifications& userNotifications() = 0;
    virtual StatusBar& statusBar() = 0;

    virtual std::unique_ptr<Window> createWindow(const WindowSpec& spec) = 0;
    virtual std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) = 0;
    // The web view for a page's new window, made from the engine's prepared configuration.
    virtual std::unique_ptr<WebView> createWebViewForNewWindow(const NewWindowRequest& request) = 0;
    // A new, ephemeral web session; by default the real http(s) one (HttpFetcher).
    virtual std::unique_ptr<Fetcher> makeFetcher();
    // The desktop's global hot-key service, which the process's hot-key center uses for the
    // page's shortcuts; nullptr: the center keeps the service it has.
    virtual std::shared_ptr<Platform::HotkeyService> hotkeyService() { return nullptr; }
};

}  // namespace OrvoRuntime
