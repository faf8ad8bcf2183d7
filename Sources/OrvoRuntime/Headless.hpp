#pragma once
// The in-process platform: no display and no web engine. Everything runs on one
// deterministic main queue with a virtual clock, every call the runtime makes is
// written to a journal ("webview.load orvo-app://app/ 60"), and a test plays the
// platform's part through the hooks below (finish a load, post a bridge message,
// fail a navigation, click the Dock icon). It also runs a web app in a real process
// when no display is available: loads of registered schemes are then answered by
// their handlers, and the journal can be mirrored to a file.
#include "OrvoRuntime/ObserverList.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "Platform/InProcessHotkeyService.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvoRuntime {

// ------------------------------------------------------------------ journal

class Journal {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void add(std::string entry);
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // Index of the first entry at or after `from` that equals `entry`, or that starts with
    // it when `entry` ends in "*"; npos when there is none.
    std::size_t find(std::string_view entry, std::size_t from = 0) const;
    bool contains(std::string_view entry) const { return find(entry) != npos; }
    // True when the entries hold these ones in this order (other entries between them
    // allowed); each matched as in find.
    bool containsInOrder(const std::vector<std::string>& sequence) const;
    // The entries matching `entry` (as in find), in order.
    std::vector<std::string> matching(std::string_view entry) const;
    // Also hands every new entry to `mirror` (a real process writes them to a file).
    void setMirror(std::function<void(const std::string&)> mirror) { mirror_ = std::move(mirror); }

private:
    std::vector<std::string> entries_;
    std::function<void(const std::string&)> mirror_;
};

// ------------------------------------------------------------------ options

struct HeadlessOptions {
    // The environment the runtime sees; with useProcessEnvironment, the real one.
    std::map<std::string, std::string> environment;
    bool useProcessEnvironment = false;
    std::optional<std::string> titleBarDoubleClick;
    std::optional<std::filesystem::path> resourcesFolder;
    std::vector<std::string> launchArguments;
    // Addresses the system asks the app to open as it starts (held until the runtime
    // sets its handler).
    std::vector<std::string> openURLs;
    std::filesystem::path downloadsFolder = "/tmp";
    NotificationAuthorization notificationAuthorization = NotificationAuthorization::NotDetermined;
    Appearance appearance = Appearance::Light;
    // The virtual clock starts here (2025-01-01T00:00:00Z).
    Platform::Date startTime{1735689600.0};
    // Alerts close as soon as they open (their text goes to standard error).
    bool autoDismissAlerts = false;
    // Web views answer loads themselves: an address of a registered scheme is served by
    // its handler (start, commit, finish, or a provisional failure); others fail.
    bool playLoads = false;
    // Log lines also go to standard error.
    bool logToStandardError = false;
    // Answers the web sessions' requests in place of the network (called on worker
    // threads). By default there is no network: every request gives nothing. Unset
    // (nullptr): the real http(s) session.
    std::function<std::optional<Fetched>(const std::string& address, std::int64_t byteLimit)> fetch =
        [](const std::string&, std::int64_t) -> std::optional<Fetched> { return std::nullopt; };
};

// ------------------------------------------------------------------ main queue

class HeadlessQueue final : public MainQueue {
public:
    explicit HeadlessQueue(Platform::Date start) : start_(start) {}

    void post(std::function<void()> work) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    Platform::Date now() const override;

    // Runs every piece of work that is due, including work posted meanwhile, without
    // moving the clock. Returns how many ran.
    std::size_t runUntilIdle();
    // Runs the one piece of work due first; false when none is due.
    bool runNext();
    // Moves the clock forward, running timed work as it falls due, then what is due.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds elapsed() const;
    std::size_t pendingCount() const;

private:
    struct Item {
        std::chrono::milliseconds due;
        std::uint64_t sequence;
        std::function<void()> work;
    };
    bool takeDue(std::chrono::milliseconds limit, Item& out);

    Platform::Date start_;
    mutable std::mutex mutex_;
    std::vector<Item> items_;
    std::uint64_t nextSequence_ = 0;
    std::chrono::milliseconds now_{0};
};

class HeadlessPlatform;

// ------------------------------------------------------------------ host and services

class HeadlessHost final : public HostServices {
public:
    explicit HeadlessHost(const HeadlessOptions& options);
    std::optional<std::string> environment(std::string_view name) const override;
    std::optional<std::string> titleBarDoubleClickSetting() const override { return titleBarDoubleClick; }
    std::optional<std::filesystem::path> resourcesFolder() const override { return resources; }
    std::vector<std::string> launchArguments() const override { return arguments; }
    std::filesystem::path downloadsFolder() const override { return downloads; }
    void log(std::string_view line) override;

    // Test state.
    std::map<std::string, std::string> variables;
    bool useProcessEnvironment = false;
    std::optional<std::string> titleBarDoubleClick;
    std::optional<std::filesystem::path> resources;
    std::vector<std::string> arguments;
    std::filesystem::path downloads;
    std::vector<std::string> logLines;

private:
    bool toStandardError_;
};

class HeadlessWorkspace final : public Workspace {
public:
    explicit HeadlessWorkspace(HeadlessPlatform& platform) : platform_(platform) {}
    bool open(const std::string& address) override;
    std::vector<std::string> opened;
    bool succeeds = true;

private:
    HeadlessPlatform& platform_;
};

class HeadlessDistributedNotifications final : public DistributedNotifications {
public:
    explicit HeadlessDistributedNotifications(HeadlessPlatform& platform) : platform_(platform) {}
    void post(const std::string& name, const std::string& userInfoJson) override;
    ObservationToken observe(const std::string& name, std::function<void(const std::string&)> received) override;
    // Hook: another process of the same user posts.
    void deliver(const std::string& name, const std::string& userInfoJson = "{}");
    // Hook: a process of the user with this id posts; only the own user's notices are
    // delivered, others are dropped (journal "distributed.refused NAME UID").
    void deliverFrom(unsigned senderUid, const std::string& name, const std::string& userInfoJson = "{}");
    std::vector<std::pair<std::string, std::string>> posted;

private:
    HeadlessPlatform& platform_;
    std::map<std::string, ObserverList<const std::string&>> observers_;
};

class HeadlessUserNotifications final : public UserNotifications {
public:
    HeadlessUserNotifications(HeadlessPlatform& platform, NotificationAuthorization status)
        : authorization(status), platform_(platform) {}
    void setEvents(UserNotificationEvents* events) override;
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) override;
    void getAuthorization(std::function<void(NotificationAuthorization)> done) override;
    void add(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;

    // Hook: the user clicks a delivered notification; true when `done` was called before
    // this returns (a handler may also call it later, on the main queue).
    bool click(const std::string& identifier, const std::optional<std::string>& userInfoId);

    NotificationAuthorization authorization;
    // What requestAuthorization answers (the status then becomes Authorized or Denied).
    bool grantOnRequest = true;
    std::optional<std::string> addError;
    UserNotificationEvents* events = nullptr;
    std::vector<NotificationRequest> added;
    std::vector<std::string> removed;

private:
    HeadlessPlatform& platform_;
};

class HeadlessStatusItem;

class HeadlessStatusBar final : public StatusBar {
public:
    explicit HeadlessStatusBar(HeadlessPlatform& platform) : platform_(platform) {}
    std::unique_ptr<StatusItem> createItem() override;
    // The item on the bar now, if any.
    HeadlessStatusItem* item = nullptr;

private:
    HeadlessPlatform& platform_;
};

class HeadlessStatusItem final : public StatusItem {
public:
    HeadlessStatusItem(HeadlessPlatform& platform, HeadlessStatusBar& bar) : platform_(platform), bar_(bar) {}
    ~HeadlessStatusItem() override;
    void update(const StatusButton& button, const Menu& menu) override;
    // Hook: the user picks the menu item with this title; false when there is none.
    bool choose(std::string_view title);
    std::optional<StatusButton> button;
    Menu menu;

private:
    HeadlessPlatform& platform_;
    HeadlessStatusBar& bar_;
};

// ------------------------------------------------------------------ application

class HeadlessApp final : public Application {
public:
    HeadlessApp(HeadlessPlatform& platform, const HeadlessOptions& options);

    void setActivationPolicy(ActivationPolicy policy) override;
    int run(AppEvents& events) override;
    void terminate() override;
    void exit(int status) override;
    void handleOpenURLs(std::function<void(const std::string&)> handler) override;
    void setMainMenu(const MenuBar& menus) override;
    void activateIgnoringOtherApps() override;
    void hide() override;
    void hideOtherApplications() override;
    Appearance effectiveAppearance() const override { return appearance_; }
    ObservationToken observeAppearance(std::function<void()> changed) override;
    // How many appearance observations are in force.
    std::size_t appearanceObserverCount() const { return appearanceObservers_.size(); }
    void requestUserAttention() override;
    void setDockBadge(const std::optional<std::string>& label) override;
    void runModalAlert(const AlertText& text, std::function<void()> dismissed) override;
    ObservationToken monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) override;
    bool isLeftMouseButtonDown() const override { return leftMouseDown; }

    // --- Hooks: the user or the system acts ---
    // The system asks the app to open an address (held until a handler is set).
    void openURL(const std::string& address);
    // The user opens the app again while it runs; the delegate's answer.
    bool reopen();
    // Chooses an item of the main menu by menu and item title; false when there is no
    // such enabled item. A runtime action reaches AppEvents::menuAction; a standard
    // action is performed (hide, quit) or written to the journal.
    bool chooseMenuItem(std::string_view menuTitle, std::string_view itemTitle);
    // Chooses the item whose key equivalent and modifiers match; false when none does.
    bool pressKey(std::string_view key, Modifier modifiers);
    // Closes the open modal alert; false when there is none.
    bool dismissAlert();
    void changeAppearance(Appearance appearance);
    // A left mouse-down: the monitors see it, and the button stays down until release.
    void pressMouse(const MouseDown& press);
    void releaseMouse() { leftMouseDown = false; }

    // --- State ---
    std::optional<ActivationPolicy> activationPolicy;
    MenuBar mainMenu;
    std::optional<std::string> dockBadge;
    std::optional<AlertText> openAlert;
    std::vector<AlertText> alerts;
    std::optional<int> exitStatus;
    bool running = false;
    bool quit = false;
    bool hidden = false;
    bool leftMouseDown = false;
    bool urlHandlerSet() const { return static_cast<bool>(urlHandler_); }
    AppEvents* events() const { return events_; }

private:
    bool perform(const MenuItem& item);

    HeadlessPlatform& platform_;
    AppEvents* events_ = nullptr;
    Appearance appearance_;
    bool autoDismiss_;
    std::function<void()> alertDismissed_;
    std::function<void(const std::string&)> urlHandler_;
    std::vector<std::string> heldURLs_;
    ObserverList<> appearanceObservers_;
    ObserverList<const MouseDown&> mouseMonitors_;
};

// ------------------------------------------------------------------ window

class HeadlessWebView;

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(HeadlessPlatform& platform, const WindowSpec& spec, std::string name, std::uintptr_t id);
    ~HeadlessWindow() override;

    std::uintptr_t id() const override { return id_; }
    void setEvents(WindowEvents* events) override { events_ = events; }
    void setTitle(const std::string& title) override;
    void setTitleVisible(bool visible) override;
    void setTitlebarTransparent(bool transparent) override;
    void setFullSizeContent(bool fullSize) override;
    bool isFullScreen() const override { return fullScreen; }
    Rect frame() const override { return frame_; }
    double contentLayoutHeight() const override;
    void setContent(WebView& view) override;
    void setReleasedWhenClosed(bool released) override;
    void center() override;
    void setFrameOrigin(Point origin) override;
    void setContentSize(Size size) override;
    void setFrameAutosaveName(const std::string& name) override;
    void makeKeyAndOrderFront() override;
    bool isVisible() const override { return visible; }
    void close() override;
    void zoom() override;
    void minimize() override;
    void performDrag(const MouseDown& press) override;
    void setBackgroundColor(const std::optional<Color>& color) override;
    void setAppearance(const std::optional<Appearance>& appearance) override;
    std::optional<Appearance> appearanceSetting() const override { return appearance; }
    std::optional<Rect> buttonFrame(WindowButton button) const override;
    void setButtonOrigin(WindowButton button, Point origin) override;
    void setButtonRowFrame(Rect frame) override;
    std::optional<Rect> titleBarStripFrame() const override { return strip; }
    void setTitleBarStripFrame(Rect frame) override;
    ObservationToken observeTitleBarStrip(std::function<void()> changed) override;
    void beginSheetAlert(const SheetAlert& alert, SheetAlertCompletion completion) override;
    void beginOpenPanelSheet(const OpenPanelOptions& options, std::function<void(OpenPanelResult)> completion) override;

    // --- Hooks ---
    void enterFullScreen();
    void exitFullScreen();
    void resize(Size contentSize);
    // The user closes the window (its close button).
    void userClose();
    bool endSheetAlert(std::size_t button, std::string fieldText = {});
    bool endOpenPanel(OpenPanelResult result);

    // --- State ---
    WindowSpec spec;
    std::string title;
    bool titleVisible = true;
    bool titlebarTransparent = false;
    bool fullSizeContent = false;
    bool fullScreen = false;
    bool releasedWhenClosed = true;
    bool visible = false;
    bool centered = false;
    bool miniaturized = false;
    bool zoomed = false;
    std::string autosaveName;
    std::optional<Color> backgroundColor;
    std::optional<Appearance> appearance;
    WebView* content = nullptr;
    // The standard buttons (absent ones give no frame), the button row and the strip.
    std::map<WindowButton, Rect> buttons;
    std::optional<Rect> buttonRow;
    std::optional<Rect> strip;
    // Title-bar height added above the content.
    double titleBarHeight = 28;
    std::optional<SheetAlert> sheetAlert;
    std::optional<OpenPanelOptions> openPanel;

private:
    HeadlessPlatform& platform_;
    std::string name_;
    std::uintptr_t id_;
    WindowEvents* events_ = nullptr;
    Rect frame_;
    ObserverList<> stripObservers_;
    SheetAlertCompletion sheetCompletion_;
    std::function<void(OpenPanelResult)> panelCompletion_;
};

// ------------------------------------------------------------------ web view

// What a custom-scheme task answered.
struct SchemeOutcome {
    std::optional<SchemeResponse> response;
    std::string body;
    bool finished = false;
    std::optional<SchemeError> error;
    // Calls made after the task was already finished or failed.
    int callsAfterEnd = 0;
};

// What the page's promise received for a posted message.
struct PostedMessage {
    int answers = 0;
    std::optional<std::string> valueJson;
    std::optional<std::string> error;
};

class HeadlessWebView final : public WebView {
public:
    HeadlessWebView(HeadlessPlatform& platform, WebViewConfiguration configuration, std::string name);
    ~HeadlessWebView() override;

    void setEvents(WebViewEvents* events) override;
    void load(const std::string& url, std::chrono::seconds timeout) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    void reload() override;
    void stopLoading() override;
    bool canGoBack() const override { return historyIndex_ > 0; }
    bool canGoForward() const override { return historyIndex_ + 1 < history_.size(); }
    void goBack() override;
    void goForward() override;
    double pageZoom() const override { return zoom_; }
    void setPageZoom(double zoom) override;
    std::optional<std::string> url() const override { return url_; }
    std::optional<std::string> title() const override { return title_; }
    std::optional<Color> themeColor() const override { return themeColor_; }
    std::optional<Color> underPageBackgroundColor() const override { return underPage_; }
    ObservationToken observe(WebViewProperty property, std::function<void()> changed) override;
    // How many observations of the property are in force.
    std::size_t observerCount(WebViewProperty property) const {
        const auto it = observers_.find(property);
        return it == observers_.end() ? 0 : it->second.size();
    }
    void setDrawsBackground(bool draws) override;
    void setBackgroundColor(const std::optional<Color>& color) override;
    void setAppearance(const std::optional<Appearance>& appearance) override;
    void removeAllUserScripts() override;
    void addUserScript(const std::string& source, UserScriptInjection when) override;
    void evaluateJavaScript(const std::string& source, std::function<void(ScriptResult)> completion) override;
    void callAsyncJavaScript(const std::string& body, std::function<void(ScriptResult)> completion) override;
    void takeSnapshot(std::function<void(std::optional<std::string>, std::optional<std::string>)> completion) override;
    void setAllowsBackForwardGestures(bool allows) override;
    void setInspectable(bool inspectable) override;

    // --- Hooks: the engine's part in a load of the main frame ---
    // A navigation starts (to `url`, or the last requested address).
    void startProvisional(const std::optional<std::string>& url = std::nullopt);
    // The navigation commits: the view's address becomes the navigation's.
    void commit();
    void finish();
    void failProvisional(const NavigationError& error);
    void fail(const NavigationError& error);
    // startProvisional, commit and finish.
    void completeLoad(const std::optional<std::string>& url = std::nullopt);
    void terminateContentProcess();
    // The view made for a new window is ready to show, with these features.
    void readyToShow(const WindowFeatures& features);
    // Page-side changes of the observed values (observers run only on a change).
    void changeTitle(const std::optional<std::string>& title);
    void changeURL(const std::optional<std::string>& url);
    void changeThemeColor(const std::optional<Color>& color);
    void changeUnderPageBackgroundColor(const std::optional<Color>& color);

    // The page posts a message to the registered handler. Absent when the view has no
    // handler of that name. The result fills in when the reply arrives.
    std::shared_ptr<PostedMessage> postMessage(const std::string& handlerName, const std::string& body,
                                               bool mainFrame = true,
                                               const std::optional<std::string>& frameURL = std::nullopt,
                                               const WebView* sender = nullptr);
    // The page requests an address of a registered scheme; absent when no handler serves
    // that scheme.
    std::optional<SchemeOutcome> requestScheme(const std::string& url);
    // Asks the policy callbacks.
    std::optional<NavigationPolicy> askAction(const NavigationAction& action);
    std::optional<NavigationPolicy> askResponse(const NavigationResponse& response);
    // Settles the oldest pending async call or snapshot; false when none is pending.
    bool answerAsyncCall(ScriptResult result);
    bool answerSnapshot(std::optional<std::string> png, std::optional<std::string> error);

    // --- State ---
    const WebViewConfiguration& configuration() const { return configuration_; }
    WebViewEvents* events() const { return events_; }
    struct UserScript {
        std::string source;
        UserScriptInjection when;
    };
    std::vector<UserScript> userScripts;
    std::vector<std::string> evaluatedScripts;
    // Plays the page for scripts evaluated with a completion: their result. Unset, they
    // fail at once, as no page runs.
    std::function<ScriptResult(const std::string& source)> scriptResults;
    std::vector<std::string> asyncCalls;
    // Every load request: address and time-out.
    std::vector<std::pair<std::string, std::chrono::seconds>> loads;
    std::vector<std::string> loadedHTML;
    bool drawsBackground = true;
    std::optional<Color> backgroundColor;
    std::optional<Appearance> appearance;
    bool inspectable = false;
    bool backForwardGestures = false;
    int reloads = 0;
    int stops = 0;

private:
    void play(const std::string& url);
    void changed(WebViewProperty property);

    HeadlessPlatform& platform_;
    WebViewConfiguration configuration_;
    std::string name_;
    WebViewEvents* events_ = nullptr;
    std::optional<std::string> url_, title_, provisional_;
    std::optional<Color> themeColor_, underPage_;
    double zoom_ = 1.0;
    std::vector<std::string> history_;
    std::size_t historyIndex_ = 0;
    std::map<WebViewProperty, ObserverList<>> observers_;
    std::deque<std::function<void(ScriptResult)>> pendingAsync_;
    std::deque<std::function<void(std::optional<std::string>, std::optional<std::string>)>> pendingSnapshots_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ------------------------------------------------------------------ the platform

// Windows and web views it makes must be destroyed before the platform itself.
class HeadlessPlatform final : public RuntimePlatform {
public:
    explicit HeadlessPlatform(HeadlessOptions options = {});
    ~HeadlessPlatform() override;

    MainQueue& mainQueue() override { return queue_; }
    HostServices& host() override { return host_; }
    Application& application() override { return app_; }
    Workspace& workspace() override { return workspace_; }
    DistributedNotifications& distributedNotifications() override { return distributed_; }
    UserNotifications& userNotifications() override { return notifications_; }
    StatusBar& statusBar() override { return statusBar_; }
    std::unique_ptr<Window> createWindow(const WindowSpec& spec) override;
    std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;
    std::unique_ptr<WebView> createWebViewForNewWindow(const NewWindowRequest& request) override;
    // The options' fetch when set, else the real session.
    std::unique_ptr<Fetcher> makeFetcher() override;
    // Global hot keys held in-process: tests press them with hotkeys().press(...).
    std::shared_ptr<Platform::HotkeyService> hotkeyService() override { return hotkeys_; }

    // Typed access for tests.
    Journal& journal() { return journal_; }
    HeadlessQueue& queue() { return queue_; }
    HeadlessHost& hostState() { return host_; }
    HeadlessApp& app() { return app_; }
    HeadlessWorkspace& workspaceState() { return workspace_; }
    HeadlessDistributedNotifications& distributed() { return distributed_; }
    HeadlessUserNotifications& notifications() { return notifications_; }
    HeadlessStatusBar& statusBarState() { return statusBar_; }
    Platform::InProcessHotkeyService& hotkeys() { return *hotkeys_; }
    // Live windows and web views, in the order they were made.
    const std::vector<HeadlessWindow*>& windows() const { return windows_; }
    const std::vector<HeadlessWebView*>& webViews() const { return webViews_; }
    const HeadlessOptions& options() const { return options_; }

    void record(std::string entry) { journal_.add(std::move(entry)); }
    void forget(HeadlessWindow* window);
    void forget(HeadlessWebView* view);

private:
    HeadlessOptions options_;
    Journal journal_;
    HeadlessQueue queue_;
    HeadlessHost host_;
    HeadlessApp app_;
    HeadlessWorkspace workspace_;
    HeadlessDistributedNotifications distributed_;
    HeadlessUserNotifications notifications_;
    HeadlessStatusBar statusBar_;
    std::shared_ptr<Platform::InProcessHotkeyService> hotkeys_ = std::make_shared<Platform::InProcessHotkeyService>();
    std::vector<HeadlessWindow*> windows_;
    std::vector<HeadlessWebView*> webViews_;
    std::size_t windowsMade_ = 0;
    std::size_t webViewsMade_ = 0;
};

// A description of a colour for the journal: "#rrggbbaa" of its rounded components.
std::string describe(const Color& color);
std::string describe(const std::optional<Color>& color);

}  // namespace OrvoRuntime
