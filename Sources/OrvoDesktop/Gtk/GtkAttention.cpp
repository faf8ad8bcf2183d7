// X11's headers stay in this file: their macros clash with the runtime's names.
#include "OrvoDesktop/Gtk/GtkAttention.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace OrvoRuntime::Gtk {

namespace {

#ifdef GDK_WINDOWING_X11
// Raises the X11 urgency hint on request and lowers it from a handler on the window's "is-active"
// property, which stays connected for later requests.
void onActive(GObject* object, GParamSpec*, gpointer) {
    GtkWindow* window = GTK_WINDOW(object);
    // The signal also fires when the window loses focus, which must not clear a hint.
    if (!gtk_window_is_active(window)) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_urgency_hint(surface, FALSE);
}
#endif

}  // namespace

bool requestAttention(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // A window not yet realized has no surface, so it gets false even on X11.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    gdk_x11_surface_set_urgency_hint(surface, TRUE);
    // The mark limits each window to one handler, however often attention is requested.
    if (!g_object_get_data(G_OBJECT(window), "orvo-attention")) {
        g_object_set_data(G_OBJECT(window), "orvo-attention", GINT_TO_POINTER(1));
        g_signal_connect(window, "notify::is-active", G_CALLBACK(onActive), nullptr);
    }
    return true;
#else
    (void)window;
    return false;
#endif
}

}  // namespace OrvoRuntime::Gtk
