#pragma once
// What the end-to-end tests read of the toolkit's own windows, and the application they
// belong to.
#include <gtk/gtk.h>

#include <string>

namespace EndToEnd {

// The shown toolkit window with this title, if any.
inline GtkWindow* toplevelTitled(const std::string& title) {
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        const char* text = gtk_window_get_title(window);
        if (text && title == text && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
        g_object_unref(window);
    }
    return found;
}

// Registers the process's application, as a running app's is: its windows are the
// application's (they show its menu bar, and it knows which was active last).
inline bool registerApplication() {
    GApplication* application = g_application_get_default();
    if (!application) return false;
    return g_application_get_is_registered(application) || g_application_register(application, nullptr, nullptr);
}

}  // namespace EndToEnd
