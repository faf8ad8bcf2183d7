#pragma once
// Inside the GTK platform: the toolkit's headers are included here and only by the
// sources of this folder.
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoDesktop/Gtk/GtkTitleBar.hpp"
#include "OrvoDesktop/Linux/Appearance.hpp"
#include "OrvoDesktop/Linux/DistributedNotifications.hpp"
#include "OrvoDesktop/Linux/PortalHotkeys.hpp"
#include "OrvoDesktop/Linux/LauncherBadge.hpp"
#include "OrvoDesktop/Linux/Notifications.hpp"
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "OrvoDesktop/Linux/SoupFetcher.hpp"
#include "OrvoDesktop/Linux/StatusBar.hpp"
#include "OrvoRuntime/ObserverList.hpp"
#include "OrvoRuntime/BridgeTransport.hpp"
#include "OrvoRuntime/LoadCycle.hpp"
#include "OrvoRuntime/UserAgent.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OrvoRuntime::Gtk {

// One strong reference to a GObject.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns (sinks a floating one).
    static Ref adopt(T* object) {
        Ref ref;
        if (object) {
            if (g_object_is_floating(object)) g_object_ref_sink(object);
            ref.object_ = object;
        }
        return ref;
    }
    // Adds a reference of its own.
    static Ref retain(T* object) {
        Ref ref;
        if (object) ref.object_ = static_cast<T*>(g_object_ref_sink(object));
        return ref;
    }
    Ref(const Ref& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// A list of change callbacks whose tokens remove them again.
using Observers = ObserverList<>;

class DesktopPlatform;
class DesktopWebView;

// ------------------------------------------------------------------ journal

class Journal {
public:
    explicit Journal(const std::optional<std::filesystem::path>& file);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    bool enabled() const { return file_ != nullptr; }
    void add(std::string_view entry);

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

// ------------------------------------------------------------------ main queue

class DesktopQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    Platform::Date now() const override;

private:
    static gboolean drain(gpointer self);
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool scheduled_ = false;
};

// ------------------------------------------------------------------ host

class DesktopHost final : public HostServices {
public:
    explicit DesktopHost(const Options& options) : options_(options) {}
    std::optional<std::string> environment(std::string_view name) const override;
    std::optional<std::string> titleBarDoubleClickSetting() const override;
    std::optional<std::filesystem::path> resourcesFolder() const override { return options_.resourcesFolder; }
    std::vector<std::string> launchArguments() const override { return options_.launchArguments; }
    std::filesystem::path downloadsFolder() const override { return options_.downloadsFolder; }
    void log(std::string_view line) override;

private:
    const Options& options_;
};

// ------------------------------------------------------------------ application

class DesktopApp final : public Application {
public:
    DesktopApp(DesktopPlatform& platform, GtkApplication* application);
    ~DesktopApp() override;

    void setActivationPolicy(ActivationPolicy policy) override;
    int run(AppEvents& events) override;
    void terminate() override;
    void exit(int status) override;
    void handleOpenURLs(std::function<void(const std::string&)> handler) override;
    void setMainMenu(const MenuBar& menus) override;
    void activateIgnoringOtherApps() override;
    void hide() override;
    void hideOtherApplications() override;
    Appearance effectiveAppearance() const override;
    ObservationToken observeAppearance(std::function<void()> changed) override;
    void requestUserAttention() override;
    void setDockBadge(const std::optional<std::string>& label) override;
    void runModalAlert(const AlertText& text, std::function<void()> dismissed) override;
    ObservationToken monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) override;
    bool isLeftMouseButtonDown() const override { return leftButtonDown_; }

    GtkApplication* application() const { return application_; }
    bool registered() const;
    // Performs a menu entry: its standard action, else its runtime action.
    void perform(const MenuItem& item);
    // A window of ours saw a left mouse-down or the release of the button.
    void sawLeftMouse(const MouseDown& press);
    void sawLeftMouseRelease() { leftButtonDown_ = false; }
    // The application's window in front, if any: of those `accept` takes (all when null),
    // the most recently active.
    GtkWindow* frontWindow(bool (*accept)(GtkWindow*) = nullptr) const;
    // The app's main window in front (shown, not a page's popup); else the window in front.
    GtkWindow* mainWindow() const;
    // Follows the desktop's light or dark preference on the session bus as well.
    void followDesktopAppearance(std::shared_ptr<Linux::SessionBus> bus, Linux::ServiceLog log);

private:
    static int onCommandLine(GApplication* app, GApplicationCommandLine* line, gpointer self);
    void deliverURL(const std::string& address);
    // Takes the dock's request for attention back once the window is active again.
    void watchActivation(GtkWindow* window);
    void performStandard(StandardAction action);

    DesktopPlatform& platform_;
    GtkApplication* application_;
    AppEvents* events_ = nullptr;
    bool launched_ = false;
    bool running_ = false;
    std::optional<int> exitStatus_;
    std::function<void(const std::string&)> urlHandler_;
    std::vector<std::string> heldURLs_;
    Observers appearanceObservers_;
    std::unique_ptr<Linux::DesktopAppearance> appearance_;
    bool attentionMissingSaid_ = false;
    ObserverList<const MouseDown&> mouseMonitors_;
    bool leftButtonDown_ = false;
    std::vector<std::string> menuActions_;
    // The Dock label waiting for the main loop's next idle moment.
    std::optional<std::string> dockLabel_;
    guint dockUpdate_ = 0;
    gint64 dockWaitingSince_ = 0;
    guint activateSource_ = 0;
};

// ------------------------------------------------------------------ opening addresses

class DesktopWorkspace final : public Workspace {
public:
    explicit DesktopWorkspace(DesktopPlatform& platform) : platform_(platform) {}
    bool open(const std::string& address) override;

private:
    DesktopPlatform& platform_;
};

// ------------------------------------------------------------------ window

class DesktopWindow final : public Window {
public:
    DesktopWindow(DesktopPlatform& platform, const WindowSpec& spec);
    ~DesktopWindow() override;

    std::uintptr_t id() const override { return reinterpret_cast<std::uintptr_t>(window_); }
    void setEvents(WindowEvents* events) override { events_ = events; }
    void setTitle(const std::string& title) override;
    void setTitleVisible(bool visible) override;
    void setTitlebarTransparent(bool transparent) override {}
    void setFullSizeContent(bool fullSize) override;
    bool isFullScreen() const override;
    Rect frame() const override;
    double contentLayoutHeight() const override;
    void setContent(WebView& view) override;
    void setReleasedWhenClosed(bool released) override { releasedWhenClosed_ = released; }
    void center() override {}
    // Restores the frame saved under the name, and saves every later change under it.
    void setFrameAutosaveName(const std::string& name) override;
    void setContentSize(Size size) override;
    void makeKeyAndOrderFront() override;
    bool isVisible() const override;
    void close() override;
    void zoom() override;
    void minimize() override;
    void performDrag(const MouseDown& press) override;
    void setBackgroundColor(const std::optional<Color>& color) override;
    // The window's own title bar and buttons (GtkTitleBar.hpp) carry the appearance, the
    // buttons' frames and the strip.
    void setAppearance(const std::optional<Appearance>& appearance) override { titleBar_->setAppearance(appearance); }
    std::optional<Appearance> appearanceSetting() const override { return titleBar_->appearance(); }
    std::optional<Rect> buttonFrame(WindowButton button) const override { return titleBar_->buttonFrame(button); }
    void setButtonOrigin(WindowButton button, Point origin) override { titleBar_->setButtonOrigin(button, origin); }
    void setButtonRowFrame(Rect frame) override { titleBar_->setButtonRowFrame(frame); }
    std::optional<Rect> titleBarStripFrame() const override { return titleBar_->stripFrame(); }
    void setTitleBarStripFrame(Rect frame) override { titleBar_->setStripFrame(frame); }
    ObservationToken observeTitleBarStrip(std::function<void()> changed) override { return inertObservation(); }
    void beginSheetAlert(const SheetAlert& alert, SheetAlertCompletion completion) override;
    void beginOpenPanelSheet(const OpenPanelOptions& options, std::function<void(OpenPanelResult)> completion) override;

    GtkWindow* window() const { return window_; }
    // Whether a toolkit window is one of ours that can be minimized: the app's main window,
    // as a page's popups cannot.
    static bool isMain(GtkWindow* window);

private:
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static gboolean onPresent(gpointer self);
    void cancelPresent();
    static void onFullscreened(GObject*, GParamSpec*, gpointer self);
    static void onSize(GObject*, GParamSpec*, gpointer self);
    static void onRealize(GtkWidget*, gpointer self);
    static void onMap(GtkWidget*, gpointer self);
    static void onLayout(GdkSurface*, int width, int height, gpointer self);
    // Sets the kept maximized and full-screen states once the window is on the screen.
    void restoreStates();
    void updateMenuBar();
    static gboolean onEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
    // The frame is written a moment after the last change, and at once when the window
    // closes or goes.
    void frameChanged();
    void saveFrame();

    DesktopPlatform& platform_;
    GtkWindow* window_ = nullptr;
    std::string autosaveName_;
    guint saveSource_ = 0;
    // The toolkit shows the window at the main loop's next turn.
    guint presentSource_ = 0;
    // Secondary windows (that cannot be minimized: a page's popups) show no menu bar.
    bool showsMenuBar_ = true;
    WindowEvents* events_ = nullptr;
    bool releasedWhenClosed_ = true;
    bool fullSizeContent_ = false;
    bool fullScreen_ = false;
    // Kept states not set yet, and whether the display has given the surface its size.
    bool restoreMaximized_ = false;
    bool restoreFullScreen_ = false;
    bool laidOut_ = false;
    std::string title_;
    WindowSpec spec_;
    Ref<GtkCssProvider> background_;
    std::string cssClass_;
    std::unique_ptr<TitleBar> titleBar_;
};

// ------------------------------------------------------------------ web view

class DesktopSchemeTask;
class DesktopDownload;

class DesktopWebView final : public WebView {
public:
    DesktopWebView(DesktopPlatform& platform, const WebViewConfiguration& configuration, WebKitWebView* related);
    ~DesktopWebView() override;

    void setEvents(WebViewEvents* events) override { events_ = events; }
    void load(const std::string& url, std::chrono::seconds timeout) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    void reload() override;
    void stopLoading() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    double pageZoom() const override;
    void setPageZoom(double zoom) override;
    std::optional<std::string> url() const override;
    std::optional<std::string> title() const override;
    std::optional<Color> themeColor() const override;
    // The colour behind the page: the view's background colour, once the app gave it one.
    std::optional<Color> underPageBackgroundColor() const override;
    ObservationToken observe(WebViewProperty property, std::function<void()> changed) override;
    void setDrawsBackground(bool draws) override;
    void setBackgroundColor(const std::optional<Color>& color) override;
    void setAppearance(const std::optional<Appearance>& appearance) override {}
    void removeAllUserScripts() override;
    void addUserScript(const std::string& source, UserScriptInjection when) override;
    void evaluateJavaScript(const std::string& source, std::function<void(ScriptResult)> completion) override;
    void callAsyncJavaScript(const std::string& body, std::function<void(ScriptResult)> completion) override;
    void takeSnapshot(std::function<void(std::optional<std::string>, std::optional<std::string>)> completion) override;
    void setAllowsBackForwardGestures(bool allows) override;
    void setInspectable(bool inspectable) override;

    WebKitWebView* view() const { return view_; }
    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    const WebViewConfiguration& configuration() const { return configuration_; }
    // The handler this view has for a scheme (lower case), if any.
    SchemeHandler* schemeHandler(std::string_view scheme) const;
    // A task of this view that its handler did not finish at once.
    void keepTask(std::shared_ptr<DesktopSchemeTask> task);
    // A download this view's navigation started.
    void downloadStarted(WebKitDownload* download);
    void forgetDownload(DesktopDownload* download);

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error, gpointer self);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void onClose(WebKitWebView*, gpointer self);
    static void onReadyToShow(WebKitWebView*, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
    static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
    static void onNotify(GObject*, GParamSpec* spec, gpointer self);

    void deliver(const std::optional<LoadCycle::Delivery>& delivery, const NavigationError& error = {});
    void cancelTimeout();
    void installBridge();
    void addTransportScripts();
    static gboolean onTimeout(gpointer self);
    void changed(WebViewProperty property);
    std::optional<std::string> currentValue(WebViewProperty property) const;
    void applyBackground();

    DesktopPlatform& platform_;
    WebViewConfiguration configuration_;
    WebKitWebView* view_ = nullptr;
    // The view whose page opened this one (compared only, never used).
    const WebKitWebView* opener_ = nullptr;
    Ref<WebKitUserContentManager> content_;
    WebViewEvents* events_ = nullptr;
    LoadCycle cycle_;
    guint timeoutSource_ = 0;
    bool timedOut_ = false;
    Ref<GCancellable> cancellable_;
    std::map<WebViewProperty, Observers> observers_;
    std::map<WebViewProperty, std::optional<std::string>> lastValues_;
    bool drawsBackground_ = true;
    std::optional<Color> backgroundColor_;
    std::vector<std::shared_ptr<DesktopSchemeTask>> tasks_;
    std::vector<std::unique_ptr<DesktopDownload>> downloads_;
    bool bridge_ = false;
    // Given to each top-frame document of this view; proves a message came from one.
    std::string bridgeKey_;
    void handOutBridgeKey();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ------------------------------------------------------------------ the platform

class DesktopPlatform final : public RuntimePlatform {
public:
    explicit DesktopPlatform(Options options);
    ~DesktopPlatform() override;

    MainQueue& mainQueue() override { return queue_; }
    HostServices& host() override { return host_; }
    Application& application() override { return *app_; }
    Workspace& workspace() override { return workspace_; }
    DistributedNotifications& distributedNotifications() override { return distributed_; }
    UserNotifications& userNotifications() override { return notifications_; }
    StatusBar& statusBar() override { return statusBar_; }
    std::unique_ptr<Window> createWindow(const WindowSpec& spec) override;
    std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;
    std::unique_ptr<WebView> createWebViewForNewWindow(const NewWindowRequest& request) override;
    // The desktop portal on a Wayland session, grabs on the X display otherwise (refused
    // where neither is there). Chosen when a page first asks for a hot key, not at start.
    std::shared_ptr<Platform::HotkeyService> hotkeyService() override {
        if (!hotkeys_) hotkeys_ = Linux::desktopHotkeys(bus_, serviceLog());
        return hotkeys_;
    }
    // The app quits: the desktop is told at once of every hot key it still holds or asks
    // for (the platform itself lives as long as the process).
    void releaseHotkeys() {
        if (hotkeys_) hotkeys_->releaseAll();
    }
    // On the engine's own HTTP library, already in the process.
    std::unique_ptr<Fetcher> makeFetcher() override { return std::make_unique<Linux::SoupFetcher>(); }

    DesktopApp& app() { return *app_; }
    Linux::LauncherBadge& launcherBadge() { return badge_; }
    // False once the platform is gone (for callbacks of toolkit objects that may outlive it).
    std::weak_ptr<bool> liveness() const { return alive_; }
    Journal& journal() { return journal_; }
    void record(std::string_view entry) { journal_.add(entry); }
    // The network session of a data-store identifier (absent: the shared default store).
    WebKitNetworkSession* session(const std::optional<std::string>& dataStore);
    const std::optional<std::filesystem::path>& windowStateFolder() const { return options_.windowStateFolder; }
    const RenderingChoice& rendering() const { return options_.rendering; }
    // Serves this scheme from the web views that have a handler for it.
    void registerScheme(const std::string& scheme);
    void adopt(DesktopWebView* view);
    void forget(DesktopWebView* view);
    DesktopWebView* viewFor(WebKitWebView* view) const;
    // A page finished loading: after the first, the memory that starting up used and freed
    // goes back to the system.
    void pageLoaded();

private:
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    // Where the desktop services write what they did and could not do: the journal, and
    // the log when ORVO_DEBUG is "1".
    Linux::ServiceLog serviceLog();
    Linux::StatusBar::Options statusOptions();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Options options_;
    Journal journal_;
    DesktopQueue queue_;
    DesktopHost host_;
    std::unique_ptr<DesktopApp> app_;
    DesktopWorkspace workspace_;
    const bool debugLog_;
    // The Linux desktop services; each is a logged no-op where the desktop lacks it.
    std::shared_ptr<Linux::SessionBus> bus_;
    Linux::DistributedNotifications distributed_;
    Linux::Notifications notifications_;
    Linux::LauncherBadge badge_;
    Linux::StatusBar statusBar_;
    std::shared_ptr<Platform::HotkeyService> hotkeys_;
    std::map<std::string, Ref<WebKitNetworkSession>> sessions_;
    std::set<std::string> schemes_;
    std::map<WebKitWebView*, DesktopWebView*> views_;
    bool startupTrimmed_ = false;
};

// A colour of ours as the toolkit's, and back.
GdkRGBA toRGBA(const Color& color);
Color fromRGBA(const GdkRGBA& rgba);

}  // namespace OrvoRuntime::Gtk
