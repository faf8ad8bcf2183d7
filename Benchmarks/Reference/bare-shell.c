/* The engine's floor: one GTK window with one web view that loads the address it is
 * given, and nothing else. Start-up measurements compare an installed app with this.
 *
 *   bare-shell [--header-bar] ADDRESS [JOURNAL [SCRIPT]]
 *
 * With --header-bar the window has GTK's header bar as its title bar (as most GTK 4 apps
 * do), drawn by the program instead of the window manager.
 *
 * With SCRIPT, the view runs it in the page's top frame at document start (a page that
 * runs any script at all starts the engine's JavaScript machinery: the floor for memory
 * of a page that does).
 *
 * Lines "<seconds since 1970> <step>" go to JOURNAL (the form of the runtime's own journal),
 * or are printed when none is given: "main", "gtk.init" once the toolkit has started,
 * "webview.load" as the load is asked for and "webview.finished" when the first load of the
 * page has finished. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>

static const char *journal_path;

static void note(const char *what) {
    FILE *out = journal_path ? fopen(journal_path, "ae") : stdout;
    if (!out) return;
    fprintf(out, "%.3f %s\n", (double)g_get_real_time() / G_USEC_PER_SEC, what);
    if (out != stdout) fclose(out); else fflush(out);
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    static gboolean seen;
    if (event != WEBKIT_LOAD_FINISHED || seen) return;
    seen = TRUE;
    note("webview.finished");
}

static gboolean close_request(GtkWindow *window, gpointer loop) {
    g_main_loop_quit(loop);
    return FALSE;
}

int main(int argc, char **argv) {
    gboolean header_bar = argc > 1 && g_str_equal(argv[1], "--header-bar");
    if (header_bar) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: bare-shell [--header-bar] ADDRESS [JOURNAL [SCRIPT]]\n");
        return 2;
    }
    journal_path = argc > 2 ? argv[2] : NULL;
    note("main");
    gtk_init();
    note("gtk.init");
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    GtkWidget *window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_title(GTK_WINDOW(window), "bare shell");
    if (header_bar) gtk_window_set_titlebar(GTK_WINDOW(window), gtk_header_bar_new());
    GtkWidget *view = webkit_web_view_new();
    if (argc > 3) {
        WebKitUserScript *script = webkit_user_script_new(argv[3], WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), script);
        webkit_user_script_unref(script);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(window, "close-request", G_CALLBACK(close_request), loop);
    gtk_window_present(GTK_WINDOW(window));
    note("webview.load");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    g_main_loop_run(loop);
    return 0;
}
