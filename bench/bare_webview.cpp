// The floor for Oskel Web's benchmarks: the least a WebKitGTK 6 window
// program does to show a page — one window, one web view, the page title as
// the window title. Usage: bench_bare_webview URL
#include <gtk/gtk.h>
#include <webkit/webkit.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* application, gpointer url) {
        GtkWidget* window = gtk_application_window_new(application);
        gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
        GtkWidget* view = webkit_web_view_new();
        g_signal_connect_swapped(view, "notify::title",
            G_CALLBACK(+[](GtkWindow* window, GParamSpec*, WebKitWebView* view) {
                const char* title = webkit_web_view_get_title(view);
                gtk_window_set_title(window, title ? title : "");
            }),
            window);
        gtk_window_set_child(GTK_WINDOW(window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), static_cast<const char*>(url));
        gtk_window_present(GTK_WINDOW(window));
    }),
        argv[1]);
    char* arguments[] = { argv[0], nullptr };
    int status = g_application_run(G_APPLICATION(application), 1, arguments);
    g_object_unref(application);
    return status;
}
