/* The engine's floor for the page bridge: one window, one web view, and a script-message
 * handler "orvo" (with reply) in the page's own world that answers every message at once,
 * as the runtime answers a method it does not know. Bridge measurements compare the
 * runtime with this.
 *
 *   bare-bridge ADDRESS [JOURNAL]
 *
 * The page measures itself; the shell only notes, like bare-shell, when its first load
 * has finished, and the number of messages it answered when the window closes. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>

static const char *journal_path;
static unsigned long answered;

static void note(const char *what) {
    FILE *out = journal_path ? fopen(journal_path, "ae") : stdout;
    if (!out) return;
    fprintf(out, "%.3f %s\n", (double)g_get_real_time() / G_USEC_PER_SEC, what);
    if (out != stdout) fclose(out); else fflush(out);
}

static gboolean message(WebKitUserContentManager *manager, JSCValue *value, WebKitScriptMessageReply *reply,
                        gpointer data) {
    ++answered;
    webkit_script_message_reply_return_error_message(reply, "unknown method");
    return TRUE;
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    static gboolean seen;
    if (event != WEBKIT_LOAD_FINISHED || seen) return;
    seen = TRUE;
    note("webview.finished");
}

static gboolean close_request(GtkWindow *window, gpointer loop) {
    char line[64];
    snprintf(line, sizeof line, "bridge.answered %lu", answered);
    note(line);
    g_main_loop_quit(loop);
    return FALSE;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bare-bridge ADDRESS [JOURNAL]\n");
        return 2;
    }
    journal_path = argc > 2 ? argv[2] : NULL;
    gtk_init();
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvo", NULL);
    g_signal_connect(content, "script-message-with-reply-received::orvo", G_CALLBACK(message), NULL);
    GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL);
    g_object_unref(content);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    GtkWidget *window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_title(GTK_WINDOW(window), "bare bridge");
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(window, "close-request", G_CALLBACK(close_request), loop);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    g_main_loop_run(loop);
    return 0;
}
