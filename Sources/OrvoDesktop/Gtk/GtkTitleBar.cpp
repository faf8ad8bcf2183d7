/*
 * Builds the frame around one window's content: a GTK header bar for the ordinary title bar, and
 * an overlay that holds the content with a row of three buttons above it. Two flags, full-size
 * content and full screen, meet in one function that decides which of the two is visible. The
 * looks come from CSS providers on the display: one shared by its windows, and one per window that
 * is replaced with each background colour and finds its window by a numbered class. The window
 * must outlive the object, since the destructor still reaches the display through it.
 */
#include "OrvoDesktop/Gtk/GtkTitleBar.hpp"

#include <cmath>
#include <cstdint>
#include <string>

namespace OrvoRuntime::Gtk {

namespace {

// The buttons' look, shared by every window of the display: coloured dots, grey while
// the window is in the background.
constexpr const char* buttonStyle = R"CSS(
button.orvo-window-button { min-width: 14px; min-height: 16px; padding: 0; margin: 0; border: none;
  border-radius: 0; box-shadow: none; outline: none; background-color: transparent; }
button.orvo-window-button.close { background-image: radial-gradient(circle, #ff5f57 5px, alpha(#ff5f57, 0) 6px); }
button.orvo-window-button.minimize { background-image: radial-gradient(circle, #febc2e 5px, alpha(#febc2e, 0) 6px); }
button.orvo-window-button.zoom { background-image: radial-gradient(circle, #28c840 5px, alpha(#28c840, 0) 6px); }
window:backdrop button.orvo-window-button { background-image: radial-gradient(circle, #d0d0d0 5px, alpha(#d0d0d0, 0) 6px); }
window.orvo-dark:backdrop button.orvo-window-button { background-image: radial-gradient(circle, #555555 5px, alpha(#555555, 0) 6px); }
window.orvo-dark headerbar, window.orvo-dark headerbar button { color: #ffffff; }
window.orvo-light headerbar, window.orvo-light headerbar button { color: #000000; }
window.orvo-dark menubar > item > label { color: #ffffff; }
window.orvo-light menubar > item > label { color: #000000; }
)CSS";

// The data key on the display doubles as the mark that the style is installed: the second window
// of a display finds it and returns, so the provider is added once.
void installButtonStyle(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!display || g_object_get_data(G_OBJECT(display), "orvo-window-buttons")) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, buttonStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps the provider for as long as it lives.
    g_object_set_data_full(G_OBJECT(display), "orvo-window-buttons", provider, g_object_unref);
}

// Rounds to the nearest whole pixel, halves away from zero: 6.5 gives 7 and -6.5 gives -7. NaN and
// the infinities give 0, and the limits are applied before the cast, so the result always fits an
// int.
int pixels(double points) {
    if (!std::isfinite(points)) return 0;
    if (points > 100000) return 100000;
    if (points < -100000) return -100000;
    return static_cast<int>(std::lround(points));
}

// Counts from 1 for the whole process. The counter has no lock, so title bars have to be made on
// one thread.
std::uint64_t nextNumber() {
    static std::uint64_t number = 0;
    return ++number;
}

// Goes through GdkRGBA because its text form is valid CSS: opaque red becomes rgb(255,0,0), and a
// translucent colour takes the rgba() form.
std::string cssColour(const Color& colour) {
    GdkRGBA rgba{static_cast<float>(colour.red), static_cast<float>(colour.green), static_cast<float>(colour.blue),
                 static_cast<float>(colour.alpha)};
    char* text = gdk_rgba_to_string(&rgba);
    std::string out = text ? text : "transparent";
    g_free(text);
    return out;
}

// This order must match the names, tips and signal connections in the constructor, as buttons_ and
// origins_ are indexed by it.
std::size_t indexOf(WindowButton button) {
    switch (button) {
        case WindowButton::Close: return 0;
        case WindowButton::Minimize: return 1;
        case WindowButton::Zoom: return 2;
    }
    return 0;
}

}  // namespace

TitleBar::TitleBar(GtkWindow* window) : window_(window) {
    installButtonStyle(GTK_WIDGET(window_));
    // The number makes the class unique, so the background rule, which is installed for the whole
    // display, matches this window alone.
    cssClass_ = "orvo-title-bar-" + std::to_string(nextNumber());
    gtk_widget_add_css_class(GTK_WIDGET(window_), cssClass_.c_str());

    // The ordinary title bar: the title and the desktop's own controls.
    header_ = gtk_header_bar_new();
    // The header stays the window's title bar widget from here on. It is only hidden and shown
    // later, so switching between the two kinds of title bar rebuilds nothing.
    gtk_window_set_titlebar(window_, header_);

    overlay_ = gtk_overlay_new();
    gtk_window_set_child(window_, overlay_);
    fixed_ = gtk_fixed_new();
    // Aligned to the start on both axes, the row takes just the space its buttons need. Stretched
    // over the overlay it would lie on top of the content and could take its clicks.
    gtk_widget_set_halign(fixed_, GTK_ALIGN_START);
    gtk_widget_set_valign(fixed_, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), fixed_);

    const char* names[] = {"close", "minimize", "zoom"};
    const char* tips[] = {"Close", "Minimize", "Zoom"};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        GtkWidget* button = gtk_button_new();
        gtk_widget_add_css_class(button, "orvo-window-button");
        gtk_widget_add_css_class(button, names[i]);
        gtk_widget_set_size_request(button, static_cast<int>(buttonWidth), static_cast<int>(buttonHeight));
        // Keyboard focus stays with the content when a button is clicked or Tab is pressed.
        gtk_widget_set_focusable(button, FALSE);
        gtk_widget_set_tooltip_text(button, tips[i]);
        // For i = 0, 1, 2 this gives x = 7, 27, 47, each at y = 6.
        origins_[i] = Point{firstButtonX + buttonSpacing * static_cast<double>(i), buttonY};
        gtk_fixed_put(GTK_FIXED(fixed_), button, origins_[i].x, origins_[i].y);
        buttons_[i] = button;
    }
    // A swapped connection passes the window as the first argument, so GTK's own functions serve
    // as handlers. The window is also the data by which the destructor finds the connections.
    g_signal_connect_swapped(buttons_[0], "clicked", G_CALLBACK(gtk_window_close), window_);
    g_signal_connect_swapped(buttons_[1], "clicked", G_CALLBACK(gtk_window_minimize), window_);
    g_signal_connect_swapped(buttons_[2], "clicked", G_CALLBACK(+[](GtkWindow* window) {
                                 if (gtk_window_is_maximized(window))
                                     gtk_window_unmaximize(window);
                                 else
                                     gtk_window_maximize(window);
                             }),
                             window_);
    updateVisibility();
}

TitleBar::~TitleBar() {
    for (GtkWidget* button : buttons_) g_signal_handlers_disconnect_by_data(button, window_);
    if (colours_) {
        // The display holds its own reference to the provider, so dropping ours alone would leave
        // the rule in force.
        gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                      GTK_STYLE_PROVIDER(colours_));
        g_object_unref(colours_);
    }
    // The content belongs to its owner: it leaves before the window goes.
    setContent(nullptr);
}

// Works through the parent's own setter, so that the parent forgets its child as well. The
// parent's reference goes with it: a caller who wants to keep the widget needs one of its own.
// Null, content without a parent, and other kinds of parent are left as they are.
void TitleBar::detach(GtkWidget* content) {
    if (!content) return;
    GtkWidget* parent = gtk_widget_get_parent(content);
    if (!parent) return;
    if (GTK_IS_OVERLAY(parent))
        gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
}

void TitleBar::setContent(GtkWidget* content) {
    if (content == content_) return;
    if (content_ && gtk_widget_get_parent(content_) == overlay_) gtk_overlay_set_child(GTK_OVERLAY(overlay_), nullptr);
    content_ = content;
    if (!content) return;
    // A widget can have only one parent, so the content leaves its former place before it enters
    // the overlay.
    detach(content);
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), content);
}

void TitleBar::setFullSizeContent(bool fullSize) {
    fullSize_ = fullSize;
    updateVisibility();
}

void TitleBar::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    updateVisibility();
}

void TitleBar::setTitleShown(bool shown) {
    if (shown == titleShown_) return;
    titleShown_ = shown;
    // Without a title widget of its own the header bar draws the window's title; an empty
    // label in its place draws nothing.
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header_), shown ? nullptr : gtk_label_new(nullptr));
}

// The ordinary title bar shows the header, full-size content shows the buttons, and full-size
// content in full screen shows neither.
void TitleBar::updateVisibility() {
    gtk_widget_set_visible(header_, !fullSize_);
    gtk_widget_set_visible(fixed_, fullSize_ && !fullScreen_);
}

// Reports the recorded origin and not the widget's place, so a fraction reads back unrounded: an
// origin of x = 7.5 is drawn at 8 and still reported as 7.5.
std::optional<Rect> TitleBar::buttonFrame(WindowButton button) const {
    const Point origin = origins_[indexOf(button)];
    return Rect{origin, Size{buttonWidth, buttonHeight}};
}

void TitleBar::setButtonOrigin(WindowButton button, Point origin) {
    const std::size_t i = indexOf(button);
    origins_[i] = origin;
    gtk_fixed_move(GTK_FIXED(fixed_), buttons_[i], pixels(origin.x), pixels(origin.y));
}

// A strip that was set is returned as it is. Otherwise it is worked out with y upwards: a window
// of 800 by 600 gives the origin (0, 572) and the size 800 by 28.
std::optional<Rect> TitleBar::stripFrame() const {
    if (strip_) return strip_;
    int width = gtk_widget_get_width(GTK_WIDGET(window_));
    int height = gtk_widget_get_height(GTK_WIDGET(window_));
    // Before its first layout the window has no width or height, and the default size stands in.
    if (width <= 0 || height <= 0) gtk_window_get_default_size(window_, &width, &height);
    constexpr double standardHeight = 28;
    return Rect{{0, height - standardHeight}, {static_cast<double>(width), standardHeight}};
}

void TitleBar::setAppearance(const std::optional<Appearance>& appearance) {
    appearance_ = appearance;
    GtkWidget* window = GTK_WIDGET(window_);
    // Both classes come off first, so at most one is ever on. With neither, the colour rules do
    // not match and the theme's colours show.
    gtk_widget_remove_css_class(window, "orvo-dark");
    gtk_widget_remove_css_class(window, "orvo-light");
    if (appearance) gtk_widget_add_css_class(window, *appearance == Appearance::Dark ? "orvo-dark" : "orvo-light");
}

void TitleBar::setBackground(const std::optional<Color>& colour) {
    background_ = colour;
    applyBackground();
}

void TitleBar::applyBackground() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    // The old provider goes before the new one comes, so one rule at most exists for this window.
    // Without a colour the work ends there and the theme shows again.
    if (colours_) {
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(colours_));
        g_object_unref(colours_);
        colours_ = nullptr;
    }
    if (!background_) return;
    // The window's colour also fills the title bar, which thus looks transparent.
    const std::string colour = cssColour(*background_);
    // The header bar's shadow and bottom border are cleared because they would draw an edge
    // between the title bar and the content.
    const std::string css = "window." + cssClass_ + " { background-color: " + colour + "; }\nwindow." + cssClass_ +
                            " headerbar { background: " + colour + "; box-shadow: none; border-bottom: none; }";
    colours_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(colours_, css.c_str(), -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(colours_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace OrvoRuntime::Gtk
