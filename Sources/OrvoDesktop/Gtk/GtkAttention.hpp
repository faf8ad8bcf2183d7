#pragma once
// Asking for the user's attention for a window, as the display allows: on X11 the window's
// urgency hint (window managers show the window as demanding attention), taken back when
// the window becomes active. Wayland has no such request in GTK 4.8.
#include <gtk/gtk.h>

namespace OrvoRuntime::Gtk {

// False when the window's display has no way to ask for attention.
bool requestAttention(GtkWindow* window);

}  // namespace OrvoRuntime::Gtk
