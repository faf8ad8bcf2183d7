// The application, its main queue and the desktop services of the GTK platform.
#include "OrvoDesktop/Gtk/GtkInternal.hpp"
#include "OrvoDesktop/Gtk/GtkAttention.hpp"

#include "OrvoCore/DesktopEntry.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/MainBundle.hpp"
#include "OrvoRuntime/OpenPolicy.hpp"
#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"
#include "Platform/Text.hpp"

#include <malloc.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace OrvoRuntime::Gtk {

// ------------------------------------------------------------------ helpers

namespace {

// Calls a std::function kept with a signal connection, and deletes it with the connection.
template <typename Function>
void deleteFunction(gpointer data, GClosure*) {
    delete static_cast<Function*>(data);
}

// The app's name as its bundle gives it (the bundle of the platform's resources, else the
// bundle the process runs in).
std::string bundleName(const std::optional<std::filesystem::path>& resources) {
    // The first non-empty CFBundleName wins. Info.plist lies beside the resources folder, so its
    // parent is tried first, then Contents of the running bundle. A missing or unreadable list, or
    // an empty name, moves on to the next folder, and the fixed name below is the last resort.
    std::vector<std::filesystem::path> contents;
    if (resources) contents.push_back(resources->parent_path());
    if (const auto bundle = MainBundle::folder()) contents.push_back(*bundle / "Contents");
    for (const auto& folder : contents)
        if (const auto info = Platform::PropertyList::readDictionary(folder / "Info.plist"))
            if (auto name = Platform::PropertyList::stringValue(*info, "CFBundleName"); name && !name->empty())
                return *name;
    return "Orvo";
}

}  // namespace

// GDK keeps each channel as a float, so the casts are written out: brace initialisation would
// reject an implicit narrowing. The way back in fromRGBA needs none.
GdkRGBA toRGBA(const Color& color) {
    return GdkRGBA{static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                   static_cast<float>(color.alpha)};
}

Color fromRGBA(const GdkRGBA& rgba) { return Color{rgba.red, rgba.green, rgba.blue, rgba.alpha}; }

// ------------------------------------------------------------------ journal

Journal::Journal(const std::optional<std::filesystem::path>& file) {
    // Close-on-exec: the engine's helper processes must not inherit it.
    if (file) file_ = std::fopen(file->c_str(), "ae");
}

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

// Without an open file this does nothing, so callers may add entries unconditionally. With one, an
// entry becomes a single line: seconds since 1970 with three decimals, a space, then the text. A
// time of 12.5 gives "12.500 ".
void Journal::add(std::string_view entry) {
    if (!file_) return;
    char stamp[32];
    // std::to_chars ignores the locale and writes no terminator. The range it gets is one byte
    // shorter than the buffer, which leaves room for the zero set after it.
    const auto result = std::to_chars(stamp, stamp + sizeof stamp - 1, Platform::Date::now().secondsSince1970,
                                      std::chars_format::fixed, 3);
    *result.ptr = '\0';
    std::string line(stamp);
    line.push_back(' ');
    // Line breaks inside an entry become spaces, so that one entry stays one line for whoever
    // reads the journal line by line.
    for (char c : entry) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    line.push_back('\n');
    // The line is built before the lock is taken, and only the write is guarded, so entries from
    // several threads cannot mix. The flush hands each entry to the system at once, so it survives
    // a crash of the process.
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}

// ------------------------------------------------------------------ main queue

void DesktopQueue::post(std::function<void()> work) {
    // May be called from any thread. scheduled_ means that an idle source is installed or
    // draining, so a burst of posts shares one source: three posts before the loop turns add one
    // source and three pieces of work. The default priority puts the work level with ordinary
    // events instead of behind them.
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    if (scheduled_) return;
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &DesktopQueue::drain, this, nullptr);
}

gboolean DesktopQueue::drain(gpointer data) {
    auto* self = static_cast<DesktopQueue*>(data);
    // Work posted while this batch runs waits for the next turn of the loop, in order.
    std::deque<std::function<void()>> batch;
    {
        // The lock covers only the swap. The work runs without it, because a piece of work may
        // itself call post, which takes the same mutex.
        std::lock_guard lock(self->mutex_);
        batch.swap(self->work_);
    }
    // Empty functions are skipped, since calling one would throw std::bad_function_call through
    // the main loop's C frames.
    for (auto& work : batch)
        if (work) work();
    // The test for new work and the clearing of scheduled_ share one lock. Otherwise a post
    // between the two would see scheduled_ still true, add no source, and its work would wait
    // until some later post.
    std::lock_guard lock(self->mutex_);
    if (!self->work_.empty()) return G_SOURCE_CONTINUE;
    self->scheduled_ = false;
    return G_SOURCE_REMOVE;
}

void DesktopQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    using Work = std::function<void()>;
    // The delay is brought into the range of a guint: a negative one such as -5 becomes 0 and runs
    // at the next chance, and one above G_MAXUINT is cut to G_MAXUINT.
    const auto ms = delay.count() < 0 ? 0 : delay.count();
    // The timer owns a heap copy of the work and GLib deletes it through the last argument once
    // the source is gone. It holds no pointer to the queue and does not go through work_, so
    // delayed work has no fixed order relative to posted work.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::min<long long>(ms, G_MAXUINT)),
        [](gpointer data) -> gboolean {
            auto& function = *static_cast<Work*>(data);
            if (function) function();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

Platform::Date DesktopQueue::now() const { return Platform::Date::now(); }

// ------------------------------------------------------------------ host

std::optional<std::string> DesktopHost::environment(std::string_view name) const {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy. A
    // variable that is set but empty comes back as an empty string, not as nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> DesktopHost::titleBarDoubleClickSetting() const {
    // GNOME's window-manager setting, in the words the runtime reads.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    // The schema is looked up first because GSettings aborts the process when asked for one that
    // is not installed. TRUE also searches the parent sources. Where the schema is missing, the
    // answer is nullopt.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.wm.preferences", TRUE);
    if (!schema) return std::nullopt;
    std::optional<std::string> word;
    // Reading a key that the schema lacks is fatal as well, so it is checked before the settings
    // object is made.
    if (g_settings_schema_has_key(schema, "action-double-click-titlebar")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* value = g_settings_get_string(settings, "action-double-click-titlebar");
        const std::string text = value ? value : "";
        g_free(value);
        g_object_unref(settings);
        // Only "minimize" and "none" have words of their own. Every other value is answered with
        // Maximize, for instance "toggle-maximize" and also "lower".
        if (text == "minimize")
            word = "Minimize";
        else if (text == "none")
            word = "None";
        else
            word = "Maximize";
    }
    g_settings_schema_unref(schema);
    return word;
}

void DesktopHost::log(std::string_view line) { std::cerr << line << '\n' << std::flush; }

// ------------------------------------------------------------------ application

DesktopApp::DesktopApp(DesktopPlatform& platform, GtkApplication* application)
    : platform_(platform), application_(application) {
    // The callback reads appearance_ itself, so it depends on the assignment being complete before
    // the first change is reported. Observers are told only that something changed and ask
    // effectiveAppearance for the value.
    appearance_ = std::make_unique<Linux::DesktopAppearance>([this] {
        platform_.record(std::string("app.appearance ") +
                         (appearance_->current() == Appearance::Dark ? "dark" : "light"));
        appearanceObservers_.notify();
    });
}

DesktopApp::~DesktopApp() {
    // Both idle sources hold a bare pointer to this object, so they are removed before it goes.
    // The signal handlers are cut off next, since the application may live on through other
    // references, and last the reference received at construction is released.
    if (dockUpdate_) g_source_remove(dockUpdate_);
    if (activateSource_) g_source_remove(activateSource_);
    appearance_.reset();
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

bool DesktopApp::registered() const { return g_application_get_is_registered(G_APPLICATION(application_)); }

void DesktopApp::setActivationPolicy(ActivationPolicy policy) {
    // The desktop shows every application with windows alike.
    platform_.record(policy == ActivationPolicy::Regular ? "app.setActivationPolicy regular"
                                                         : "app.setActivationPolicy other");
}

int DesktopApp::run(AppEvents& events) {
    // The events object is kept by pointer, not copied. It has to outlive the loop and any later
    // menu choice, because perform calls it too.
    events_ = &events;
    running_ = true;
    g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
    // The first argument is the program name, as GApplication expects, and onCommandLine skips it
    // again.
    std::vector<std::string> arguments{g_get_prgname() ? g_get_prgname() : "orvo-app"};
    for (const auto& argument : platform_.host().launchArguments()) arguments.push_back(argument);
    std::vector<char*> argv;
    // The pointers are taken in a second pass, after the last push_back: growing the vector moves
    // the strings, and short ones keep their characters inside the object. The closing null is not
    // counted, so two launch arguments give a count of 3 and four entries in argv.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    platform_.record("app.run");
    // Blocks until the loop ends. If a process with the same application id is already running,
    // GApplication passes the command line to that one, whose onCommandLine runs, and this call
    // returns without launching anything here.
    const int status = g_application_run(G_APPLICATION(application_), static_cast<int>(arguments.size()), argv.data());
    running_ = false;
    // However the loop came to its end.
    platform_.releaseHotkeys();
    platform_.record("app.ended");
    // A status asked for through exit or terminate takes precedence over the loop's own: after
    // exit(3) the result is 3 whatever GApplication returned.
    return exitStatus_.value_or(status);
}

int DesktopApp::onCommandLine(GApplication* app, GApplicationCommandLine* line, gpointer data) {
    auto* self = static_cast<DesktopApp*>(data);
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> addresses;
    for (int i = 1; i < argc; ++i) addresses.emplace_back(argv[i]);
    g_strfreev(argv);
    // The events object is set by run before the loop starts; without it there is nobody to tell.
    if (!self->events_) return 0;

    // The first command line is the launch, later ones are requests to a running application. The
    // flag is set before the events are called, so a command line that arrives meanwhile is not
    // taken for a second launch.
    if (!self->launched_) {
        self->launched_ = true;
        // Closing every window leaves the application running.
        g_application_hold(app);
        // Addresses given at launch are held before the events are told, so a handler installed
        // while launching receives them from handleOpenURLs straight away. Without a handler they
        // keep waiting.
        for (auto& address : addresses) self->heldURLs_.push_back(std::move(address));
        self->platform_.record("app.willFinishLaunching");
        self->events_->applicationWillFinishLaunching();
        // The application may have ended itself in the call above. Then the launch is not reported
        // as finished.
        if (self->exitStatus_) return 0;
        self->platform_.record("app.didFinishLaunching");
        self->events_->applicationDidFinishLaunching();
        return 0;
    }
    // Opened again while it runs: with addresses, they are to be opened; without, the
    // user asks for the app.
    if (!addresses.empty()) {
        for (const auto& address : addresses) self->deliverURL(address);
        return 0;
    }
    // The windows may exist and all be hidden. The events object is told which case it is, so it
    // can decide whether to show one.
    bool visible = false;
    for (GList* it = gtk_application_get_windows(self->application_); it; it = it->next)
        visible = visible || gtk_widget_get_visible(GTK_WIDGET(it->data));
    self->platform_.record("app.reopen");
    self->events_->applicationShouldHandleReopen(visible);
    return 0;
}

void DesktopApp::terminate() {
    platform_.record("app.terminate");
    // The first status asked for stays: terminate after exit(3) leaves 3. When the loop is not
    // running, nothing is quit here and only the status is noted.
    if (!exitStatus_) exitStatus_ = 0;
    platform_.releaseHotkeys();
    if (running_) g_application_quit(G_APPLICATION(application_));
}

void DesktopApp::exit(int status) {
    platform_.record("app.exit " + std::to_string(status));
    if (!exitStatus_) exitStatus_ = status;
    platform_.releaseHotkeys();
    // Inside the loop the status travels back through run, so the caller's stack unwinds normally.
    // Outside it there is no loop to end and the process stops here, without returning to the
    // caller.
    if (running_)
        g_application_quit(G_APPLICATION(application_));
    else
        std::exit(status);
}

void DesktopApp::handleOpenURLs(std::function<void(const std::string&)> handler) {
    urlHandler_ = std::move(handler);
    // The held addresses are moved to a local list first, since deliverURL appends to heldURLs_
    // when there is no handler. Passing an empty function therefore puts them all back instead of
    // growing the list being walked. The clear gives the moved-from vector a known state.
    auto held = std::move(heldURLs_);
    heldURLs_.clear();
    for (const auto& address : held) deliverURL(address);
}

void DesktopApp::deliverURL(const std::string& address) {
    // Without a handler the address waits in arrival order and is not recorded as opened until it
    // is really delivered.
    if (!urlHandler_) {
        heldURLs_.push_back(address);
        return;
    }
    platform_.record("app.openURL");
    urlHandler_(address);
}

namespace {

// The toolkit's accelerator text for a key equivalent; empty when there is none.
std::string accelerator(const MenuItem& item) {
    // Only the first character of the key equivalent counts. "s" with Command and Shift gives
    // "<Control><Shift>s", and "," with Command gives "<Control>comma", because the toolkit wants
    // key names and not characters.
    if (item.keyEquivalent.empty()) return {};
    const gunichar character = g_utf8_get_char_validated(item.keyEquivalent.c_str(), -1);
    // These two values are GLib's answers for invalid and for incomplete UTF-8. Such an item keeps
    // its place in the menu and merely has no shortcut.
    if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) return {};
    const guint keyval = gdk_unicode_to_keyval(character);
    const char* name = gdk_keyval_name(keyval);
    if (!name) return {};
    std::string text;
    // The platform's primary modifier is the desktop's Control key.
    if (hasModifier(item.modifiers, Modifier::Command) || hasModifier(item.modifiers, Modifier::Control))
        text += "<Control>";
    if (hasModifier(item.modifiers, Modifier::Option)) text += "<Alt>";
    if (hasModifier(item.modifiers, Modifier::Shift)) text += "<Shift>";
    // Command and Control together add "<Control>" just once. With no modifiers the text is the
    // bare key name.
    return text + name;
}

// A title as a menu shows it: long ones (an app's name may be very long) are cut with an
// ellipsis. The menu bar sits in the window and sets its smallest width, so its titles are
// cut shorter than those of the items in the menus.
std::string menuTitle(const std::string& title, std::size_t longest) {
    // Lengths are in characters, not bytes. The ellipsis counts towards the limit: with a limit of
    // 16, a title of 20 characters becomes its first 15 and the ellipsis. The limit must be at
    // least 1, since the subtraction is unsigned.
    if (Platform::Text::characterCount(title) <= longest) return title;
    return Platform::Text::prefix(title, longest - 1) + "\u2026";
}
constexpr std::size_t longestBarTitle = 16;
constexpr std::size_t longestItemTitle = 40;

// What an action's signal connection owns. The item is a copy, so the caller's MenuBar may go away
// once the menu is set; the application is only pointed to.
struct MenuChoice {
    DesktopApp* app;
    MenuItem item;
    std::function<void(const MenuItem&)> perform;
};

}  // namespace

void DesktopApp::setMainMenu(const MenuBar& menus) {
    GActionMap* actions = G_ACTION_MAP(application_);
    // The previous menu is taken down first. Names start again from 0 for each menu, so when 12
    // items are followed by 5, numbers 5 to 11 would otherwise keep working shortcuts with no item
    // on show.
    for (const auto& name : menuActions_) {
        const char* none[] = {nullptr};
        gtk_application_set_accels_for_action(application_, ("app." + name).c_str(), none);
        g_action_map_remove_action(actions, name.c_str());
    }
    menuActions_.clear();

    GMenu* bar = g_menu_new();
    std::size_t index = 0;
    for (const auto& menu : menus) {
        GMenu* submenu = g_menu_new();
        GMenu* section = g_menu_new();
        for (const auto& item : menu.items) {
            // A separator is not an item of its own in a GMenu: it closes the current section and
            // starts another, and the toolkit draws the line between sections. "New, separator,
            // Quit" gives two sections of one item. The submenu holds its own reference, so ours
            // is dropped.
            if (item.isSeparator) {
                g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
                g_object_unref(section);
                section = g_menu_new();
                continue;
            }
            // The number runs through all menus, so equal titles in different menus still get
            // separate actions. The action map takes the bare name, while menu entries and
            // shortcuts refer to it with the "app." prefix.
            const std::string name = "orvo-menu-" + std::to_string(index++);
            GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
            g_simple_action_set_enabled(action, item.enabled);
            auto* choice = new MenuChoice{this, item, nullptr};
            g_signal_connect_data(
                action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                    auto* chosen = static_cast<MenuChoice*>(data);
                    DesktopApp& app = *chosen->app;
                    // Copied before it is performed, because the work may set another menu, which
                    // removes this action and the record connected to it.
                    const MenuItem item = chosen->item;
                    app.platform_.record("menu.choose " + item.title);
                    app.perform(item);
                }),
                choice, deleteFunction<MenuChoice>, GConnectFlags(0));
            g_action_map_add_action(actions, G_ACTION(action));
            g_object_unref(action);
            menuActions_.push_back(name);
            g_menu_append(section, menuTitle(item.title, longestItemTitle).c_str(), ("app." + name).c_str());
            if (const auto accel = accelerator(item); !accel.empty()) {
                const char* accels[] = {accel.c_str(), nullptr};
                gtk_application_set_accels_for_action(application_, ("app." + name).c_str(), accels);
            }
        }
        // The last section has no separator after it and is appended here. A menu without items
        // still gets one empty section.
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        g_menu_append_submenu(bar, menuTitle(menu.title, longestBarTitle).c_str(), G_MENU_MODEL(submenu));
        g_object_unref(submenu);
    }
    gtk_application_set_menubar(application_, G_MENU_MODEL(bar));
    g_object_unref(bar);
    std::string titles;
    for (const auto& menu : menus) titles += (titles.empty() ? "" : ",") + menu.title;
    platform_.record("app.setMainMenu " + titles);
}

// Choices from the menu bar and from the status bar both end here. A standard action is carried
// out by this class; others go to the events object with their action and attached value, and are
// dropped while no run has set one.
void DesktopApp::perform(const MenuItem& item) {
    if (item.standardAction)
        performStandard(*item.standardAction);
    else if (events_)
        events_->menuAction(item.action, item.attached);
}

void DesktopApp::performStandard(StandardAction action) {
    // Looked up once for all cases and null when there is no window, so each window action tests
    // it. The cases that concern the application or a window return from the first switch; only
    // editing commands go on past it.
    GtkWindow* window = frontWindow();
    switch (action) {
        case StandardAction::Quit: terminate(); return;
        case StandardAction::Hide: hide(); return;
        case StandardAction::HideOthers: hideOtherApplications(); return;
        case StandardAction::Minimize:
            if (window) gtk_window_minimize(window);
            return;
        case StandardAction::Zoom:
            if (window) {
                if (gtk_window_is_maximized(window))
                    gtk_window_unmaximize(window);
                else
                    gtk_window_maximize(window);
            }
            return;
        case StandardAction::Close:
            // This asks the window to close, so its close-request handlers run and may refuse.
            if (window) gtk_window_close(window);
            return;
        default: break;
    }
    // Editing goes to what has the keyboard: the page, or a text field.
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    // An editing command without a focused widget has no target and is dropped.
    if (!focus) return;
    if (WEBKIT_IS_WEB_VIEW(focus)) {
        const char* command = nullptr;
        switch (action) {
            case StandardAction::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
            case StandardAction::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
            case StandardAction::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
            case StandardAction::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
            case StandardAction::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
            case StandardAction::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
            default: break;
        }
        if (command) webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
        return;
    }
    const char* widgetAction = nullptr;
    switch (action) {
        case StandardAction::Undo: widgetAction = "text.undo"; break;
        case StandardAction::Redo: widgetAction = "text.redo"; break;
        case StandardAction::Cut: widgetAction = "clipboard.cut"; break;
        case StandardAction::Copy: widgetAction = "clipboard.copy"; break;
        case StandardAction::Paste: widgetAction = "clipboard.paste"; break;
        case StandardAction::SelectAll: widgetAction = "selection.select-all"; break;
        default: break;
    }
    // The action is searched for from the focused widget up through its parents. If none of them
    // has it, nothing happens.
    if (widgetAction) gtk_widget_activate_action(focus, widgetAction, nullptr);
}

// Gives the first window that accept lets through, or any when accept is null. The returned
// pointer is borrowed. The application's list is used without a look at visibility, so a caller
// that needs a shown window tests that in accept, as mainWindow does.
GtkWindow* DesktopApp::frontWindow(bool (*accept)(GtkWindow*)) const {
    // The application's windows, the most recently active first.
    for (GList* it = gtk_application_get_windows(application_); it; it = it->next)
        if (!accept || accept(GTK_WINDOW(it->data))) return GTK_WINDOW(it->data);
    // Windows made outside a running application: the toolkit's own list.
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        // g_list_model_get_item returns a new reference, which is dropped for every window, the
        // found one included; the toolkit keeps its toplevels alive. Hidden windows and dialogs
        // are passed over here.
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && !GTK_IS_DIALOG(window) && (!accept || accept(window)))
            found = window;
        g_object_unref(window);
    }
    return found;
}

GtkWindow* DesktopApp::mainWindow() const {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // frontWindow takes. If no main window is shown, the front window of any kind stands in, and
    // null means there is none.
    auto shownMain = [](GtkWindow* window) {
        return DesktopWindow::isMain(window) && gtk_widget_get_visible(GTK_WIDGET(window));
    };
    if (GtkWindow* main = frontWindow(shownMain)) return main;
    return frontWindow();
}

void DesktopApp::activateIgnoringOtherApps() {
    platform_.record("app.activate");
    // Behind the windows shown a moment ago: they appear at the main loop's next turn. The
    // app comes forward with its main window active and on top, never with a popup of its
    // page that had the focus last.
    if (activateSource_) return;
    // Several requests before the loop turns share this one source. The window is chosen when the
    // source runs, not when the request was made.
    activateSource_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<DesktopApp*>(data);
            // Cleared before the window is presented, so that a request made from there can
            // schedule again and the destructor does not remove a source that is already
            // finishing.
            self->activateSource_ = 0;
            if (GtkWindow* window = self->mainWindow()) gtk_window_present(window);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void DesktopApp::hide() {
    // The desktop has no hiding of a whole application: its windows go to the dock.
    platform_.record("app.hide");
    // The toolkit's list is used because it also holds windows that were never added to the
    // application. Each item comes with a reference that is dropped after use.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_minimize(window);
        g_object_unref(window);
    }
}

void DesktopApp::hideOtherApplications() { platform_.record("app.hideOtherApplications (not on this desktop)"); }

Appearance DesktopApp::effectiveAppearance() const { return appearance_->current(); }

void DesktopApp::followDesktopAppearance(std::shared_ptr<Linux::SessionBus> bus, Linux::ServiceLog log) {
    appearance_->followPortal(std::move(bus), std::move(log));
}

ObservationToken DesktopApp::observeAppearance(std::function<void()> changed) {
    return appearanceObservers_.add(std::move(changed));
}

void DesktopApp::requestUserAttention() {
    // An application in front has the user's attention already.
    GtkWindow* front = frontWindow();
    // With no window at all the request ends here too, so mainWindow below, which falls back to
    // the same search, has something to return.
    if (!front || gtk_window_is_active(front)) {
        platform_.record("app.requestUserAttention (already in front)");
        return;
    }
    // The request is the main window's, not that of a popup that had the focus last.
    GtkWindow* window = mainWindow();
    // The dock's mark on every display server, and the window's own hint where the display
    // has one; both are taken back when the window is active again.
    const bool docks = platform_.launcherBadge().setUrgent(true);
    // Both ways are tried before either result is looked at. Joined in one condition, a dock that
    // answered would keep the window's own hint from being set.
    const bool display = requestAttention(window);
    if (docks) watchActivation(window);
    if (docks || display) {
        platform_.record("app.requestUserAttention");
        return;
    }
    // The notice is given once in the life of the application object, however often attention is
    // asked for.
    if (attentionMissingSaid_) return;
    attentionMissingSaid_ = true;
    platform_.record("app.requestUserAttention (this display has no way to ask for attention)");
    if (const char* debug = std::getenv("ORVO_DEBUG"); debug && std::string_view(debug) == "1")
        platform_.host().log("orvo: this display has no way to ask for the user's attention");
}

void DesktopApp::watchActivation(GtkWindow* window) {
    // The mark on the window keeps the handler to one per window. The handler stays connected and
    // clears the dock's mark at every activation, so a later request needs no second one.
    if (g_object_get_data(G_OBJECT(window), "orvo-dock-attention")) return;
    g_object_set_data(G_OBJECT(window), "orvo-dock-attention", GINT_TO_POINTER(1));
    // The platform is held weakly: the window may outlive it.
    struct Watch {
        std::weak_ptr<bool> alive;
        DesktopPlatform* platform;
    };
    g_signal_connect_data(
        window, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            const auto live = watch->alive.lock();
            // The property changes when the window loses the focus as well, and only gaining it
            // takes the mark back. A platform that is being destroyed has set the flag to false,
            // which counts the same as an expired pointer.
            if (!live || !*live || !gtk_window_is_active(GTK_WINDOW(object))) return;
            watch->platform->launcherBadge().setUrgent(false);
        }),
        new Watch{platform_.liveness(), &platform_}, deleteFunction<Watch>, GConnectFlags(0));
}

void DesktopApp::setDockBadge(const std::optional<std::string>& label) {
    // The test spares building the text when there is no journal, since badges can change often.
    if (platform_.journal().enabled()) platform_.record("app.setDockBadge " + label.value_or("(none)"));
    // Docks get the latest label once the main loop is idle again: one update for a burst
    // of changes, not one for each. A burst that keeps the loop busy longer still shows
    // where it is every dockLabelWait.
    constexpr gint64 dockLabelWait = 200 * G_TIME_SPAN_MILLISECOND;
    // Stored before any decision, so an update that is already waiting picks up this label and not
    // the one it was scheduled for.
    dockLabel_ = label;
    const gint64 now = g_get_monotonic_time();
    // Times are in microseconds. Say a change at 0 ms schedules the update and the loop stays
    // busy: one at 50 ms only stores its label, and one at 210 ms removes the waiting source and
    // sends its label at once. The next change starts a new wait.
    if (dockUpdate_ && now - dockWaitingSince_ < dockLabelWait) return;
    if (dockUpdate_) {
        g_source_remove(dockUpdate_);
        dockUpdate_ = 0;
        platform_.launcherBadge().set(dockLabel_);
        return;
    }
    dockWaitingSince_ = now;
    dockUpdate_ = g_idle_add(
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<DesktopApp*>(data);
            // Zero means that no update is waiting. It is reset here because the source ends with
            // this call and its number must not be removed again.
            self->dockUpdate_ = 0;
            self->platform_.launcherBadge().set(self->dockLabel_);
            return G_SOURCE_REMOVE;
        },
        this);
}

// Returns as soon as the dialog is on screen and runs no loop of its own. The dismissed function
// is called later from the main loop, whatever the response was.
void DesktopApp::runModalAlert(const AlertText& text, std::function<void()> dismissed) {
    platform_.record("app.runModalAlert " + text.message);
    using Done = std::function<void()>;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = gtk_message_dialog_new(frontWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                               "%s", text.message.c_str());
    // The texts are passed as arguments of "%s", so a percent sign in them is shown and not read
    // as a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.informative.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (registered()) gtk_window_set_application(GTK_WINDOW(dialog), application_);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int, gpointer data) {
            // Once: the answer is taken out before anything else can run.
            Done done = std::move(*static_cast<Done*>(data));
            *static_cast<Done*>(data) = nullptr;
            // The dialog goes before the caller's function runs, so that function can put up
            // another alert without this modal one still in the way.
            gtk_window_destroy(GTK_WINDOW(shown));
            if (done) done();
        }),
        new Done(std::move(dismissed)), deleteFunction<Done>, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

ObservationToken DesktopApp::monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) {
    return mouseMonitors_.add(std::move(seen));
}

void DesktopApp::sawLeftMouse(const MouseDown& press) {
    // Set before the monitors are told, so one that asks for the button's state during the call
    // sees it pressed.
    leftButtonDown_ = true;
    mouseMonitors_.notify(press);
}

// ------------------------------------------------------------------ services

bool DesktopWorkspace::open(const std::string& address) {
    // The policy decides which addresses may leave the application and gives the scheme to use.
    // The journal gets only that scheme, never the address itself.
    const auto scheme = OpenPolicy::schemeToOpen(address);
    if (!scheme) {
        platform_.record("workspace.refused");
        return false;
    }
    const std::string& name = *scheme;
    // Asked for only to learn whether any program handles the scheme, so that the caller gets
    // false at once instead of a failure that shows up later. The launch below finds the program
    // for itself.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(name.c_str());
    if (!handler) {
        platform_.record("workspace.noHandler " + name);
        return false;
    }
    g_object_unref(handler);
    platform_.record("workspace.open " + name);
    GAppLaunchContext* context = nullptr;
    if (GdkDisplay* display = gdk_display_get_default())
        context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    // The rendering this process chose for itself is not the opened program's.
    for (const auto& variable : platform_.rendering().variables()) {
        // With a display the context already exists. Without one it is made only when there is a
        // variable to remove, and otherwise the launch goes ahead with a null context.
        if (!context) context = g_app_launch_context_new();
        // This affects only the environment of the launched program; the process's own variables
        // stay as they are.
        g_app_launch_context_unsetenv(context, variable.first.c_str());
    }
    // The callback gets no pointer to the workspace or the platform, so it may finish after they
    // are gone.
    g_app_info_launch_default_for_uri_async(
        address.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                std::cerr << "orvo: could not open an address: " << (error ? error->message : "unknown error") << '\n';
                g_clear_error(&error);
            }
        },
        nullptr);
    if (context) g_object_unref(context);
    // True means that a handler exists and the launch was started. A launch that fails afterwards
    // is reported on the error stream only.
    return true;
}

// ------------------------------------------------------------------ platform

DesktopPlatform::DesktopPlatform(Options options)
    : options_(std::move(options)),
      journal_(options_.journal),
      host_(options_),
      workspace_(*this),
      debugLog_(host_.environment("ORVO_DEBUG") == "1"),
      bus_(Linux::SessionBus::session(serviceLog())),
      distributed_(bus_, serviceLog()),
      notifications_(bus_, {bundleName(options_.resourcesFolder), options_.applicationId.value_or("")}, serviceLog()),
      badge_(options_.applicationId ? bus_ : nullptr, options_.applicationId.value_or(""), serviceLog()),
      statusBar_(bus_, statusOptions(), serviceLog()) {
    // With an id, one process per session owns the application and later starts are passed to it.
    // Without one there is nothing to recognise another process by, so each start is an
    // application of its own.
    const bool unique = options_.applicationId.has_value();
    GtkApplication* application =
        gtk_application_new(unique ? options_.applicationId->c_str() : nullptr,
                            GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                              (unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE)));
    // The new object takes over the reference to the application and releases it in its
    // destructor.
    app_ = std::make_unique<DesktopApp>(*this, application);
    // The desktop's light or dark preference, from its settings portal.
    app_->followDesktopAppearance(bus_, serviceLog());
    record("platform.start " + std::string(unique ? *options_.applicationId : "(no id)"));
    std::string rendering;
    for (const auto& [name, value] : options_.rendering.variables())
        rendering += (rendering.empty() ? "" : " ") + name + "=" + value;
    if (!rendering.empty()) record("platform.rendering " + rendering);
}

// Runs before the members are destroyed, so services that still log or report a choice while they
// are torn down find the flag false. A weak pointer alone would not do, since alive_ itself exists
// until its turn comes.
DesktopPlatform::~DesktopPlatform() { *alive_ = false; }

Linux::ServiceLog DesktopPlatform::serviceLog() {
    // The hot-key service outlives the platform in the process's hot-key center.
    return [this, alive = std::weak_ptr<bool>(alive_)](std::string_view line) {
        // Both tests are needed: the lock fails once the flag is gone, and the value is false
        // while the platform is being destroyed. Lines go to the journal, and to the host's log as
        // well when ORVO_DEBUG is "1".
        const auto live = alive.lock();
        if (!live || !*live) return;
        record(line);
        if (debugLog_) host_.log(line);
    };
}

Linux::StatusBar::Options DesktopPlatform::statusOptions() {
    Linux::StatusBar::Options options;
    options.id = options_.applicationId.value_or("orvo");
    options.title = bundleName(options_.resourcesFolder);
    options.chosen = [this, alive = std::weak_ptr<bool>(alive_)](const MenuItem& item) {
        const auto live = alive.lock();
        // The status bar is built in the initialiser list, before app_ exists, so a choice is
        // ignored until there is an application to perform it.
        if (live && *live && app_) app_->perform(item);
    };
    return options;
}


std::unique_ptr<Window> DesktopPlatform::createWindow(const WindowSpec& spec) {
    return std::make_unique<DesktopWindow>(*this, spec);
}

std::unique_ptr<WebView> DesktopPlatform::createWebView(const WebViewConfiguration& configuration) {
    return std::make_unique<DesktopWebView>(*this, configuration, nullptr);
}

WebKitNetworkSession* DesktopPlatform::session(const std::optional<std::string>& dataStore) {
    // Views with the same key share one session, and with it cookies and storage. Names differ
    // only by letters, not by ASCII case: "Work" and "work" are one store, and one called
    // "Default" is the same as giving none.
    const std::string key = dataStore ? Platform::Text::asciiLowercased(*dataStore) : std::string("default");
    auto it = sessions_.find(key);
    if (it != sessions_.end()) return it->second.get();
    const auto folder = options_.websiteDataFolder / key;
    const auto data = folder / "data";
    const auto cache = folder / "cache";
    // With an error code, create_directories reports a failure through it and does not throw, so
    // folders that already exist or cannot be made do not stop the session from being created.
    std::error_code error;
    std::filesystem::create_directories(data, error);
    std::filesystem::create_directories(cache, error);
    auto made = Ref<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    g_signal_connect(made.get(), "download-started", G_CALLBACK(onDownloadStarted), this);
    // The plain pointer is taken before the reference moves into the map. The map keeps the
    // session alive, and callers only borrow it.
    WebKitNetworkSession* session = made.get();
    sessions_.emplace(key, std::move(made));
    return session;
}

void DesktopPlatform::registerScheme(const std::string& scheme) {
    const std::string name = Platform::Text::asciiLowercased(scheme);
    // Each scheme is registered once, in lower case, because WebKit does not accept a second
    // registration of the same one. Repeated calls are therefore harmless, also in other letter
    // case.
    if (!schemes_.insert(name).second) return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, name.c_str(), &DesktopPlatform::onSchemeRequest, this, nullptr);
    // Pages of the scheme are secure contexts and may fetch their own files.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

void DesktopPlatform::adopt(DesktopWebView* view) { views_[view->view()] = view; }

void DesktopPlatform::forget(DesktopWebView* view) {
    auto it = views_.find(view->view());
    // The entry is removed only if it still points to this object, so forgetting a view cannot
    // take away an entry that another object has adopted since.
    if (it != views_.end() && it->second == view) views_.erase(it);
}

DesktopWebView* DesktopPlatform::viewFor(WebKitWebView* view) const {
    auto it = views_.find(view);
    return it == views_.end() ? nullptr : it->second;
}

void DesktopPlatform::pageLoaded() {
    // Done after the first loaded page only; later loads return here.
    if (startupTrimmed_) return;
    startupTrimmed_ = true;
    // The toolkit's and the engine's set-up and the first frames leave freed blocks in the
    // heap that later allocations pin; handed back once the loop has nothing else to do.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
            // Gives free heap memory back to the system. The low priority keeps this behind
            // events, drawing and ordinary idle work.
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void DesktopPlatform::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<DesktopPlatform*>(data);
    // WebKit may have no web view for a download. The lookup merely compares pointers, so a null
    // or a foreign view is not touched and leads to the cancellation below.
    DesktopWebView* view = self->viewFor(webkit_download_get_web_view(download));
    if (!view) {
        // Nothing of ours asked for it.
        webkit_download_cancel(download);
        return;
    }
    view->downloadStarted(download);
}

// ------------------------------------------------------------------ entry points

std::unique_ptr<RuntimePlatform> makePlatform(Options options) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // One display variable is enough, and one that is set but empty counts as unset. A null result
    // tells the caller that there is no desktop to run on, before the toolkit is touched.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return nullptr;
    // Keep the C locale: numbers are written and read with "." everywhere.
    gtk_disable_setlocale();
    // The locale call above has to come first, because initialising the toolkit is what would set
    // the locale. The checking variant returns false when the display cannot be opened, where
    // gtk_init would end the process.
    if (!gtk_init_check()) return nullptr;
    return std::make_unique<DesktopPlatform>(std::move(options));
}

Options processOptions(std::vector<std::string> launchArguments) {
    Options options;
    options.launchArguments = std::move(launchArguments);
    options.resourcesFolder = MainBundle::resourcesFolder();
    // The id stays empty when there is no bundle, no readable Info.plist or no identifier in it.
    // The application then starts without uniqueness, without a dock badge connection and without
    // a folder for window frames.
    if (const auto bundle = MainBundle::folder()) {
        if (const auto info = Platform::PropertyList::readDictionary(*bundle / "Contents" / "Info.plist"))
            if (const auto identifier = Platform::PropertyList::stringValue(*info, "CFBundleIdentifier"))
                options.applicationId = OrvoCore::DesktopEntry::applicationId(*identifier);
    }
    options.websiteDataFolder = OrvoCore::OrvoPaths::standard().root / "WebsiteData";
    // Each app's windows keep their frames in a folder of the app's own.
    if (options.applicationId)
        options.windowStateFolder = OrvoCore::OrvoPaths::standard().windowState() / *options.applicationId;
    // GLib returns null when the user has no download folder configured, and then Downloads in the
    // home folder is used. The string belongs to GLib and is not freed.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    options.downloadsFolder = downloads ? std::filesystem::path(downloads) : Platform::Files::homeFolder() / "Downloads";
    // An empty variable counts as unset and leaves the journal off.
    if (const char* journal = std::getenv("ORVO_GTK_JOURNAL"); journal && *journal) options.journal = journal;
    return options;
}

}  // namespace OrvoRuntime::Gtk
