// Windows of the GTK platform: a toolkit window holding one web view, its sheets and
// its mouse presses.
#include "OrvoDesktop/Gtk/GtkInternal.hpp"
#include "OrvoRuntime/WindowFrame.hpp"

#include <cmath>
#include <cstdio>

namespace OrvoRuntime::Gtk {

namespace {

// What a window drag needs of the press that starts it.
struct Press {
    Ref<GdkDevice> device;
    guint button = 0;
    double x = 0, y = 0;
    guint32 time = 0;
};

template <typename Function>
void deleteFunction(gpointer data, GClosure*) {
    delete static_cast<Function*>(data);
}

int sizeOf(double points) {
    if (!std::isfinite(points) || points < 1) return 1;
    if (points > 16384) return 16384;
    return static_cast<int>(std::lround(points));
}

// The desktop's layout of the title bar's buttons ("left:right", each a list with ","),
// without the buttons this window does not have.
std::string decorationLayout(std::string_view layout, bool minimize, bool maximize, bool close) {
    std::string out;
    std::string item;
    bool first = true;
    auto flush = [&] {
        const bool dropped = (item == "minimize" && !minimize) || (item == "maximize" && !maximize) ||
                             (item == "close" && !close) || item.empty();
        if (!dropped) {
            if (!first) out.push_back(',');
            out += item;
            first = false;
        }
        item.clear();
    };
    for (const char c : layout) {
        if (c == ',') {
            flush();
        } else if (c == ':') {
            flush();
            out.push_back(':');
            first = true;
        } else {
            item.push_back(c);
        }
    }
    flush();
    return out;
}

std::string cssColourText(const std::optional<Color>& color) {
    if (!color) return "system";
    const GdkRGBA rgba = toRGBA(*color);
    char* text = gdk_rgba_to_string(&rgba);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Marks the toolkit window of a main window.
constexpr char mainWindowKey[] = "orvo-main-window";

std::uint64_t nextWindowNumber() {
    static std::uint64_t number = 0;
    return ++number;
}

}  // namespace

DesktopWindow::DesktopWindow(DesktopPlatform& platform, const WindowSpec& spec) : platform_(platform), spec_(spec) {
    // Outside a running application the window stands alone.
    GtkWidget* widget = platform_.app().registered()
                            ? gtk_application_window_new(platform_.app().application())
                            : GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
    window_ = GTK_WINDOW(g_object_ref_sink(widget));
    // A window that cannot be minimized is a page's popup: the menu bar's actions act on
    // the main window and its page, so the popup shows none.
    showsMenuBar_ = spec.miniaturizable;
    if (spec.miniaturizable) g_object_set_data(G_OBJECT(window_), mainWindowKey, GINT_TO_POINTER(1));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), showsMenuBar_);
    gtk_window_set_default_size(window_, sizeOf(spec.contentSize.width), sizeOf(spec.contentSize.height));
    gtk_window_set_resizable(window_, spec.resizable);
    gtk_window_set_deletable(window_, spec.closable);
    gtk_window_set_hide_on_close(window_, FALSE);
    cssClass_ = "orvo-window-" + std::to_string(nextWindowNumber());
    gtk_widget_add_css_class(GTK_WIDGET(window_), cssClass_.c_str());
    titleBar_ = std::make_unique<TitleBar>(window_);
    if (!spec.miniaturizable || !spec.resizable || !spec.closable) {
        gchar* layout = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-decoration-layout", &layout, nullptr);
        const std::string own =
            decorationLayout(layout ? layout : "menu:minimize,maximize,close", spec.miniaturizable, spec.resizable,
                             spec.closable);
        g_free(layout);
        gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(titleBar_->header()), own.c_str());
    }

    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    g_signal_connect(window_, "notify::fullscreened", G_CALLBACK(onFullscreened), this);
    g_signal_connect(window_, "notify::default-width", G_CALLBACK(onSize), this);
    g_signal_connect(window_, "notify::default-height", G_CALLBACK(onSize), this);
    g_signal_connect(window_, "notify::maximized", G_CALLBACK(onSize), this);
    g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
    g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);

    // Every left press is seen before the content handles it; nothing is taken away.
    GtkEventController* presses = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
    g_signal_connect(presses, "event", G_CALLBACK(onEvent), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), presses);
    platform_.record("window.create " + std::to_string(sizeOf(spec.contentSize.width)) + "x" +
                     std::to_string(sizeOf(spec.contentSize.height)));
}

bool DesktopWindow::isMain(GtkWindow* window) { return g_object_get_data(G_OBJECT(window), mainWindowKey) != nullptr; }

DesktopWindow::~DesktopWindow() {
    cancelPresent();
    if (saveSource_) saveFrame();
    g_signal_handlers_disconnect_by_data(window_, this);
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_)))
        g_signal_handlers_disconnect_by_data(surface, this);
    if (background_) {
        gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                      GTK_STYLE_PROVIDER(background_.get()));
    }
    // The content view belongs to its own owner: take it out before the window goes.
    titleBar_.reset();
    gtk_window_set_child(window_, nullptr);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void DesktopWindow::setTitle(const std::string& title) {
    title_ = title;
    gtk_window_set_title(window_, title.c_str());
    platform_.record("window.setTitle " + title);
}

void DesktopWindow::setTitleVisible(bool visible) {
    // Only the drawn title goes: the window keeps its name, which task bars and window
    // switchers show.
    titleBar_->setTitleShown(visible);
}

bool DesktopWindow::isFullScreen() const { return gtk_window_is_fullscreen(window_); }

Rect DesktopWindow::frame() const {
    double width = gtk_widget_get_width(GTK_WIDGET(window_));
    double height = gtk_widget_get_height(GTK_WIDGET(window_));
    if (width <= 0 || height <= 0) {
        int w = 0, h = 0;
        gtk_window_get_default_size(window_, &w, &h);
        width = w;
        height = h;
    }
    // Desktops do not tell a client where its window is.
    return Rect{{0, 0}, {width, height}};
}

double DesktopWindow::contentLayoutHeight() const {
    GtkWidget* child = gtk_window_get_child(window_);
    const double height = child ? gtk_widget_get_height(child) : 0;
    return height > 0 ? height : frame().height();
}

void DesktopWindow::setContent(WebView& view) {
    auto* desktop = dynamic_cast<DesktopWebView*>(&view);
    if (!desktop) return;
    // Under the window's own buttons, wherever the view was before.
    titleBar_->setContent(desktop->widget());
}

void DesktopWindow::setFullSizeContent(bool fullSize) {
    if (fullSize != fullSizeContent_) platform_.record(std::string("window.fullSizeContent ") + (fullSize ? "1" : "0"));
    fullSizeContent_ = fullSize;
    titleBar_->setFullSizeContent(fullSize);
    updateMenuBar();
}

void DesktopWindow::updateMenuBar() {
    // A menu bar inside the window would push the page below the floating buttons, and in
    // full screen it goes with the title bar: the page has the whole screen.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_),
                                            showsMenuBar_ && !fullSizeContent_ && !fullScreen_);
}

void DesktopWindow::setContentSize(Size size) {
    gtk_window_set_default_size(window_, sizeOf(size.width), sizeOf(size.height));
}

void DesktopWindow::makeKeyAndOrderFront() {
    if (platform_.app().registered() && !gtk_window_get_application(window_))
        gtk_window_set_application(window_, platform_.app().application());
    // Realizing and mapping a window takes the toolkit tens of milliseconds (styles, icons,
    // the first layout). The window appears as soon as the caller returns to the main loop,
    // so that what it starts next (the first load of a page, whose engine processes start
    // meanwhile) is not kept waiting behind it.
    // Where the display has no input seat (a compositor without keyboard or pointer), the
    // engine asks the toolkit for the seat's keyboard when a page exists before its view
    // is shown, and the toolkit warns: there the window is shown at once.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (display && !gdk_display_get_default_seat(display)) {
        cancelPresent();
        gtk_window_present(window_);
    } else if (!presentSource_) {
        presentSource_ = g_idle_add_full(G_PRIORITY_HIGH, &DesktopWindow::onPresent, this, nullptr);
    }
    platform_.record("window.show " + title_);
}

gboolean DesktopWindow::onPresent(gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->presentSource_ = 0;
    gtk_window_present(self->window_);
    return G_SOURCE_REMOVE;
}

void DesktopWindow::cancelPresent() {
    if (presentSource_) g_source_remove(presentSource_);
    presentSource_ = 0;
}

bool DesktopWindow::isVisible() const { return presentSource_ || gtk_widget_get_visible(GTK_WIDGET(window_)); }

void DesktopWindow::close() {
    // The toolkit closes only windows it has shown: one about to appear is shown first.
    if (presentSource_) {
        cancelPresent();
        gtk_window_present(window_);
    }
    gtk_window_close(window_);
}

gboolean DesktopWindow::onCloseRequest(GtkWindow*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->cancelPresent();
    self->platform_.record("window.close " + self->title_);
    if (!self->autosaveName_.empty()) self->saveFrame();
    if (self->events_) self->events_->windowWillClose();
    if (self->releasedWhenClosed_) return FALSE;
    // Kept for later: only hidden, so the app can show it again.
    gtk_widget_set_visible(GTK_WIDGET(self->window_), FALSE);
    return TRUE;
}

void DesktopWindow::onFullscreened(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    const bool now = gtk_window_is_fullscreen(self->window_);
    if (now == self->fullScreen_) return;
    self->fullScreen_ = now;
    self->titleBar_->setFullScreen(now);
    self->updateMenuBar();
    self->frameChanged();
    if (!self->events_) return;
    if (now)
        self->events_->windowDidEnterFullScreen();
    else
        self->events_->windowDidExitFullScreen();
}

void DesktopWindow::onSize(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->frameChanged();
    if (self->events_) self->events_->windowDidResize();
}

// Desktops place windows themselves (a toolkit window has no position of its own), so
// what is kept and restored is the size and the maximized and full-screen states.
void DesktopWindow::setFrameAutosaveName(const std::string& name) {
    autosaveName_.clear();
    const auto& folder = platform_.windowStateFolder();
    if (!folder || !WindowFrameStore::file(*folder, name)) {
        platform_.record("window.setFrameAutosaveName " + name + " (not kept)");
        return;
    }
    if (const auto saved = WindowFrameStore::load(*folder, name)) {
        gtk_window_set_default_size(window_, sizeOf(saved->size.width), sizeOf(saved->size.height));
        // Maximized and full screen wait until the window is on the screen (see onMap).
        restoreMaximized_ = saved->maximized;
        restoreFullScreen_ = saved->fullScreen;
        restoreStates();
        platform_.record("window.restoreFrame " + std::to_string(sizeOf(saved->size.width)) + "x" +
                         std::to_string(sizeOf(saved->size.height)) + (saved->maximized ? " maximized" : "") +
                         (saved->fullScreen ? " fullScreen" : ""));
    }
    autosaveName_ = name;
}

// A window the toolkit maximizes (or puts in full screen) before the display has shown it
// once sends the display its first size together with the new state: a Wayland compositor
// refuses that ("xdg_surface geometry does not match the configured maximized state") and
// ends the connection, and with it the app. The states are set once the window is mapped
// and the display has given its surface a size, on every display server alike.
void DesktopWindow::onRealize(GtkWidget*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->laidOut_ = false;
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(self->window_)))
        g_signal_connect(surface, "layout", G_CALLBACK(onLayout), self);
}

void DesktopWindow::onMap(GtkWidget*, gpointer data) { static_cast<DesktopWindow*>(data)->restoreStates(); }

void DesktopWindow::onLayout(GdkSurface*, int, int, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->laidOut_ = true;
    self->restoreStates();
}

void DesktopWindow::restoreStates() {
    if (!restoreMaximized_ && !restoreFullScreen_) return;
    if (!laidOut_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    if (restoreMaximized_) gtk_window_maximize(window_);
    if (restoreFullScreen_) gtk_window_fullscreen(window_);
    restoreMaximized_ = restoreFullScreen_ = false;
}

void DesktopWindow::frameChanged() {
    if (autosaveName_.empty() || saveSource_) return;
    constexpr guint settleMs = 300;
    saveSource_ = g_timeout_add(
        settleMs,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<DesktopWindow*>(data);
            self->saveSource_ = 0;
            self->saveFrame();
            return G_SOURCE_REMOVE;
        },
        this);
}

void DesktopWindow::saveFrame() {
    if (saveSource_) {
        g_source_remove(saveSource_);
        saveSource_ = 0;
    }
    const auto& folder = platform_.windowStateFolder();
    if (autosaveName_.empty() || !folder) return;
    // The toolkit keeps the size the window has when it is neither maximized nor in full
    // screen as its default size.
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    if (width <= 0 || height <= 0) return;
    // States still waiting for the window to show are kept as they were.
    const SavedFrame frame{Size{static_cast<double>(width), static_cast<double>(height)},
                           restoreMaximized_ || gtk_window_is_maximized(window_),
                           restoreFullScreen_ || gtk_window_is_fullscreen(window_)};
    const bool saved = WindowFrameStore::save(*folder, autosaveName_, frame);
    platform_.record("window.saveFrame " + std::to_string(width) + "x" + std::to_string(height) +
                     (frame.maximized ? " maximized" : "") + (frame.fullScreen ? " fullScreen" : "") +
                     (saved ? "" : " (failed)"));
}

void DesktopWindow::zoom() {
    // A kept maximized state not set yet counts as set: zooming takes it back.
    if (restoreMaximized_) {
        restoreMaximized_ = false;
        frameChanged();
        return;
    }
    if (gtk_window_is_maximized(window_))
        gtk_window_unmaximize(window_);
    else
        gtk_window_maximize(window_);
}

void DesktopWindow::minimize() { gtk_window_minimize(window_); }

gboolean DesktopWindow::onEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) return FALSE;
    if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY) return FALSE;
    if (type == GDK_BUTTON_RELEASE) {
        self->platform_.app().sawLeftMouseRelease();
        return FALSE;
    }
    auto press = std::make_shared<Press>();
    press->device = Ref<GdkDevice>::retain(gdk_event_get_device(event));
    press->button = GDK_BUTTON_PRIMARY;
    gdk_event_get_position(event, &press->x, &press->y);
    press->time = gdk_event_get_time(event);
    MouseDown down;
    down.windowId = self->id();
    down.location = Point{press->x, press->y};
    down.native = press;
    self->platform_.app().sawLeftMouse(down);
    return FALSE;
}

void DesktopWindow::performDrag(const MouseDown& down) {
    if (down.windowId != id() || !down.native) return;
    const auto* press = static_cast<const Press*>(down.native.get());
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (!surface || !GDK_IS_TOPLEVEL(surface) || !press->device) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press->device.get(), static_cast<int>(press->button), press->x,
                            press->y, press->time);
}

void DesktopWindow::setBackgroundColor(const std::optional<Color>& color) {
    // The window's colour, which also fills its title bar.
    titleBar_->setBackground(color);
    platform_.record("window.setBackgroundColor " + cssColourText(color));
}

// ------------------------------------------------------------------ sheets

void DesktopWindow::beginSheetAlert(const SheetAlert& alert, SheetAlertCompletion completion) {
    struct Sheet {
        SheetAlertCompletion completion;
        GtkEntry* field = nullptr;
        std::size_t buttons = 0;
        std::size_t cancel = 0;
    };
    platform_.record("window.sheetAlert " + alert.text.message);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.text.message.c_str());
    if (!alert.text.informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.text.informative.c_str());
    auto* sheet = new Sheet{std::move(completion)};
    std::vector<std::string> buttons = alert.buttons;
    if (buttons.empty()) buttons.push_back("OK");
    sheet->buttons = buttons.size();
    // Escape picks a "Cancel" button when there is one, else the default button.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
        if (buttons[i] == "Cancel") sheet->cancel = i;
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    if (alert.textField) {
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), alert.textField->c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
        sheet->field = GTK_ENTRY(entry);
    }
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
            auto* state = static_cast<Sheet*>(data);
            auto done = std::move(state->completion);
            state->completion = nullptr;
            const std::size_t button = response >= 0 && static_cast<std::size_t>(response) < state->buttons
                                           ? static_cast<std::size_t>(response)
                                           : state->cancel;
            std::string text = state->field ? gtk_editable_get_text(GTK_EDITABLE(state->field)) : "";
            gtk_window_destroy(GTK_WINDOW(shown));
            if (done) done(button, std::move(text));
        }),
        sheet, deleteFunction<Sheet>, GConnectFlags(0));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_present(GTK_WINDOW(dialog));
}

void DesktopWindow::beginOpenPanelSheet(const OpenPanelOptions& options,
                                        std::function<void(OpenPanelResult)> completion) {
    using Done = std::function<void(OpenPanelResult)>;
    platform_.record("window.openPanel");
    // The desktop's chooser picks files or folders, not both at once.
    const bool folders = options.canChooseDirectories && !options.canChooseFiles;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, window_, folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.allowsMultipleSelection);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* shown, int response, gpointer data) {
            Done done = std::move(*static_cast<Done*>(data));
            *static_cast<Done*>(data) = nullptr;
            OpenPanelResult result;
            if (response == GTK_RESPONSE_ACCEPT) {
                std::vector<std::filesystem::path> paths;
                GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(shown));
                for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                    auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
                    if (char* path = g_file_get_path(file)) {
                        paths.emplace_back(path);
                        g_free(path);
                    }
                    g_object_unref(file);
                }
                g_object_unref(files);
                result = std::move(paths);
            }
            gtk_native_dialog_destroy(shown);
            g_object_unref(shown);
            if (done) done(std::move(result));
        }),
        new Done(std::move(completion)), deleteFunction<Done>, GConnectFlags(0));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace OrvoRuntime::Gtk
