/*
 * Wraps a desktop platform so that notifications, the launcher badge, the status item and notices
 * between processes go through the session bus, while windows, web views, the main queue and the
 * workspace are passed straight to the wrapped platform. The application is wrapped too: it
 * forwards its calls, sends the Dock badge to the launcher badge, and remembers the delegate given
 * to run() so that a choice in the status menu can reach it. A shared alive flag guards the
 * callbacks that may be called after the platform is gone.
 */
#include "OrvoRuntime/Gtk/LinuxDesktopServices.hpp"

#include "OrvoCore/Hotkey.hpp"
#include "OrvoRuntime/Gtk/GtkInternal.hpp"
#include "OrvoRuntime/Gtk/LinuxDistributedNotifications.hpp"
#include "OrvoRuntime/Gtk/LinuxHotkeys.hpp"
#include "OrvoRuntime/Gtk/LinuxLauncherBadge.hpp"
#include "OrvoRuntime/Gtk/LinuxNotifications.hpp"
#include "OrvoRuntime/Gtk/LinuxSessionBus.hpp"
#include "OrvoRuntime/Gtk/LinuxStatusBar.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "Platform/PropertyList.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <utility>

namespace OrvoRuntime::Gtk {

namespace {

// The app's name as its bundle gives it (the bundle of the platform's resources, else the
// bundle the process runs in).
std::string bundleName(const std::optional<std::filesystem::path>& resources) {
    // Candidates in order of preference: for resources in "X.app/Contents/Resources" the parent
    // "X.app/Contents" is tried first, then the running bundle's Contents. A missing property list
    // or an empty name moves on to the next one.
    std::vector<std::filesystem::path> contents;
    if (resources) contents.push_back(resources->parent_path());
    if (const auto bundle = MainBundle::folder()) contents.push_back(*bundle / "Contents");
    for (const auto& folder : contents)
        if (const auto info = Platform::PropertyList::readDictionary(folder / "Info.plist"))
            if (auto name = Platform::PropertyList::stringValue(*info, "CFBundleName"); name && !name->empty())
                return *name;
    // The last resort, so callers get a name that is not empty.
    return "Orvo";
}

// The application, with the launcher badge of this desktop and the delegate kept for the
// status item's menu.
class ServicesApplication final : public Application {
public:
    ServicesApplication(Application& inner, LinuxLauncherBadge& badge, DesktopPlatform& platform)
        : inner_(inner), badge_(badge), platform_(platform) {}

    // Null until run() is called, so callers must check it.
    AppEvents* events() const { return events_; }

    void setActivationPolicy(ActivationPolicy policy) override { inner_.setActivationPolicy(policy); }
    int run(AppEvents& events) override {
        // Stored before the inner loop starts, because a status menu choice can arrive while run()
        // has not returned yet.
        events_ = &events;
        return inner_.run(events);
    }
    void terminate() override { inner_.terminate(); }
    void exit(int status) override { inner_.exit(status); }
    void handleOpenURLs(std::function<void(const std::string&)> handler) override {
        inner_.handleOpenURLs(std::move(handler));
    }
    void setMainMenu(const MenuBar& menus) override { inner_.setMainMenu(menus); }
    void activateIgnoringOtherApps() override { inner_.activateIgnoringOtherApps(); }
    void hide() override { inner_.hide(); }
    void hideOtherApplications() override { inner_.hideOtherApplications(); }
    Appearance effectiveAppearance() const override { return inner_.effectiveAppearance(); }
    ObservationToken observeAppearance(std::function<void()> changed) override {
        return inner_.observeAppearance(std::move(changed));
    }
    void requestUserAttention() override { inner_.requestUserAttention(); }
    // The inner application is not told. The journal line is therefore written here, as
    // "app.setDockBadge 3", or with "(none)" when the badge is removed.
    void setDockBadge(const std::optional<std::string>& label) override {
        platform_.record("app.setDockBadge " + label.value_or("(none)"));
        badge_.set(label);
    }
    void runModalAlert(const AlertText& text, std::function<void()> dismissed) override {
        inner_.runModalAlert(text, std::move(dismissed));
    }
    ObservationToken monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) override {
        return inner_.monitorLeftMouseDown(std::move(seen));
    }
    bool isLeftMouseButtonDown() const override { return inner_.isLeftMouseButtonDown(); }

private:
    Application& inner_;
    LinuxLauncherBadge& badge_;
    DesktopPlatform& platform_;
    AppEvents* events_ = nullptr;
};

class ServicesPlatform final : public RuntimePlatform {
public:
    // Each service takes its own log() callback, which reads inner_ and alive_, so both must be
    // initialised before the services. Without an application id the badge gets no bus, and the
    // status item falls back to the id "orvo".
    ServicesPlatform(std::unique_ptr<DesktopPlatform> inner, const std::optional<std::string>& applicationId)
        : inner_(std::move(inner)),
          bus_(LinuxSessionBus::session(log())),
          distributed_(bus_, log()),
          notifications_(bus_, {bundleName(inner_->host().resourcesFolder()), applicationId.value_or("")}, log()),
          badge_(applicationId ? bus_ : nullptr, applicationId.value_or(""), log()),
          statusBar_(bus_, statusOptions(applicationId), log()),
          app_(inner_->application(), badge_, *inner_) {
        // Pages' global shortcuts go through the process's hot-key center: on this
        // desktop they are grabs on the X display (refused where there is none).
        auto hotkeys = std::make_shared<LinuxHotkeys>(log());
        // The center is shared by the whole process and may already have a service. The poster is
        // set only when this service was accepted, so an earlier registration is left alone.
        auto& center = OrvoCore::HotkeyCenter::shared();
        if (center.setService(hotkeys))
            center.setPoster(postToMainLoop);
        else
            inner_->record("desktop: hot keys already registered; the hot-key service stays as it was");
    }
    // This runs before the members are destroyed. Since alive_ is the last of them to go, its
    // value, not just its expiry, has to tell callbacks during teardown to do nothing.
    ~ServicesPlatform() override { *alive_ = false; }

    MainQueue& mainQueue() override { return inner_->mainQueue(); }
    HostServices& host() override { return inner_->host(); }
    Application& application() override { return app_; }
    Workspace& workspace() override { return inner_->workspace(); }
    DistributedNotifications& distributedNotifications() override { return distributed_; }
    UserNotifications& userNotifications() override { return notifications_; }
    StatusBar& statusBar() override { return statusBar_; }
    std::unique_ptr<Window> createWindow(const WindowSpec& spec) override { return inner_->createWindow(spec); }
    std::unique_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override {
        return inner_->createWebView(configuration);
    }
    std::unique_ptr<WebView> createWebViewForNewWindow(const NewWindowRequest& request) override {
        return inner_->createWebViewForNewWindow(request);
    }

private:
    // Builds a callback that writes to the platform's journal and, when ORVO_DEBUG is exactly "1",
    // also to the host's log. The variable is read when the callback is built, so a later change
    // does not affect services that already have theirs.
    ServiceLog log() {
        DesktopPlatform* platform = inner_.get();
        const char* debug = std::getenv("ORVO_DEBUG");
        const bool toLog = debug && std::string_view(debug) == "1";
        // The hot-key service outlives the platform in the process's center.
        return [platform, toLog, alive = std::weak_ptr<bool>(alive_)](std::string_view line) {
            const auto live = alive.lock();
            if (!live || !*live) return;
            platform->record(line);
            if (toLog) platform->host().log(line);
        };
    }

    LinuxStatusBar::Options statusOptions(const std::optional<std::string>& applicationId) {
        LinuxStatusBar::Options options;
        options.id = applicationId.value_or("orvo");
        options.title = bundleName(inner_->host().resourcesFolder());
        std::weak_ptr<bool> alive = alive_;
        // Standard actions are carried out here and do not reach the delegate; those outside the
        // three cases do nothing. Other items go to the delegate, or are dropped when run() has
        // not been called yet.
        options.chosen = [this, alive](const MenuItem& item) {
            if (alive.expired() || !*alive.lock()) return;
            if (item.standardAction) {
                switch (*item.standardAction) {
                    case StandardAction::Quit: app_.terminate(); break;
                    case StandardAction::Hide: app_.hide(); break;
                    case StandardAction::HideOthers: app_.hideOtherApplications(); break;
                    default: break;
                }
                return;
            }
            if (AppEvents* events = app_.events()) events->menuAction(item.action, item.attached);
        };
        return options;
    }

    // Declaration order matters: members are built from here downwards and destroyed upwards. The
    // flag and inner_ must outlive the services that log through them, and app_ refers to both
    // badge_ and inner_.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<DesktopPlatform> inner_;
    std::shared_ptr<LinuxSessionBus> bus_;
    LinuxDistributedNotifications distributed_;
    LinuxNotifications notifications_;
    LinuxLauncherBadge badge_;
    LinuxStatusBar statusBar_;
    ServicesApplication app_;
};

}  // namespace

// Takes ownership of the platform, which then lives exactly as long as the returned wrapper.
std::unique_ptr<RuntimePlatform> withLinuxServices(std::unique_ptr<DesktopPlatform> platform,
                                                   const std::optional<std::string>& applicationId) {
    return std::make_unique<ServicesPlatform>(std::move(platform), applicationId);
}

}  // namespace OrvoRuntime::Gtk
