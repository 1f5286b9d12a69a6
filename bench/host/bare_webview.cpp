// Baseline: one GTK window with one WebKitWebView showing the front-end files
// of <folder> through a custom scheme, read from disk as they are. No bridge,
// no permissions, no compression: the least a web-view program has to do.
//
//   qb_bench_bare_webview <folder>
//
// With QB_BENCH_REPORT_PAINT set it prints "@painted" once the page has
// loaded and two frames have been drawn.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// Answers every request of the bare scheme with a file below this folder. main sets it before the
// first load, then registers the scheme, builds the window and view, installs the optional paint
// report and only then loads the page. From there the GTK main loop drives everything until the
// window closes or SIGTERM arrives.
static std::string g_root;

static void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    std::string file = g_root + path;
    // A path that is no file, such as a route the page handles itself, gets the start page.
    if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) file = g_root + "/index.html";
    gchar* data = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &data, &size, &error)) {
        // The request does not take over the error, so it is freed here.
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // Chosen from the file really served, so a route answered with the start page is sent as
    // text/html.
    const char* type = "application/octet-stream";
    if (g_str_has_suffix(file.c_str(), ".html"))
        type = "text/html";
    else if (g_str_has_suffix(file.c_str(), ".js"))
        type = "text/javascript";
    else if (g_str_has_suffix(file.c_str(), ".css"))
        type = "text/css";
    else if (g_str_has_suffix(file.c_str(), ".png"))
        type = "image/png";
    else if (g_str_has_suffix(file.c_str(), ".svg"))
        type = "image/svg+xml";
    // The stream now owns data and frees it with g_free. The request holds its own reference to
    // the stream, so ours is dropped below.
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: qb_bench_bare_webview <folder>\n");
        return 2;
    }
    g_root = argv[1];
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Gives pages of this scheme the standing of a secure origin, which some web features require,
    // and the next call lets cross-origin rules accept its requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    if (std::getenv("QB_BENCH_REPORT_PAINT")) {
        WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
        // Connected before the handler is registered, so that no message can arrive without a
        // receiver.
        g_signal_connect(scripts, "script-message-received::qbBenchPainted",
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                             std::printf("@painted\n");
                             // Output to a pipe is buffered in blocks, so without the flush a
                             // waiting reader would see the line only at exit.
                             std::fflush(stdout);
                         }),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler(scripts, "qbBenchPainted");
        // Injected at document start, so the listener exists before the load event fires. A frame
        // callback runs before its frame is drawn; the second, nested one therefore shows that the
        // first frame has passed.
        WebKitUserScript* script = webkit_user_script_new(
            "addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => "
            "window.webkit.messageHandlers.qbBenchPainted.postMessage(''))));",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
    gtk_widget_show_all(window);
    // The signal is handled as a main loop event, not inside a signal handler, so GTK can be
    // called here. gtk_main then returns and the program ends with 0.
    g_unix_signal_add(
        SIGTERM,
        +[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
    return 0;
}
