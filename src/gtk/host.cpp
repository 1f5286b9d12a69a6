/*
 * Runs the program's windows on GTK and WebKit and connects their pages to the command bridge.
 * start prepares the data folder, the web context and the app's URL scheme, then create builds the
 * main window; run turns the main loop until shutdown. Page messages arrive through the script
 * handler, are checked against the page's address and go to the bridge, and deliver carries text
 * back into the page. Windows are found by label, and every destruction ends in
 * handle_window_destroyed, which drops the signals, the bridge state and the entry.
 */
#include "gtk/host.h"

#include "gtk/bridge_script.h"
#include "gtk/linux_services.h"

#include <gtk/gtk.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <iostream>

namespace qb {

namespace fs = std::filesystem;

// The state of one top-level window. Signal handlers hold a raw pointer to it, so its address must
// stay fixed and the handlers on the view and the content manager must be disconnected before it
// is freed. The ucm reference is owned here; the view belongs to the GTK container.
struct GtkHost::Window {
    GtkHost* host = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* ucm = nullptr;
    bool always_on_top = false;
    bool destroyed = false;
};

std::string app_origin() {
    return std::string(kAppScheme) + "://" + kAppHost;
}

// With no dev_origin configured the second test matches nothing, leaving the app's own scheme as
// the only accepted origin.
bool GtkHost::is_app_page(std::string_view uri) const {
    return url_has_origin(uri, app_origin()) || url_has_origin(uri, config_.dev_origin);
}

bool is_external_url(std::string_view uri) {
    for (std::string_view p : {"http://", "https://", "mailto:", "tel:"}) {
        if (uri.size() >= p.size() && g_ascii_strncasecmp(uri.data(), p.data(), p.size()) == 0) return true;
    }
    return false;
}

static std::string random_nonce() {
    unsigned char bytes[24];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, or -1 when a signal interrupts it, so
        // only positive counts move the position forward.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string out;
    // Two hex digits and the terminating NUL; the 24 bytes become 48 characters.
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

static std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not expanded again: replacing "a" with "aa" in "ba" gives "baa" and stops.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

static std::string bridge_script_for(const std::string& label, const std::string& nonce,
                                     const std::vector<std::string>& origins) {
    std::string s = kBridgeScript;
    // dump turns each value into a quoted and escaped literal that can stand in the script. The
    // label goes in last, so placeholder text inside a label is not replaced by the nonce or the
    // origins.
    s = replace_all(s, "__QB_ORIGINS__", json(origins).dump());
    s = replace_all(s, "__QB_NONCE__", json(nonce).dump());
    s = replace_all(s, "__QB_LABEL__", json(label).dump());
    return s;
}

// The stores, the file scope and the deep links are built from config_, and members initialise in
// declaration order, so config_ has to be declared before them. The parameter itself is empty
// after the move; the body must read config_.
GtkHost::GtkHost(HostConfig config, HostOverrides overrides)
    : config_(std::move(config)),
      stores_(config_.data_dir),
      fs_scope_(config_.downloads),
      deep_links_(config_.deep_link_schemes) {
    // An override is borrowed and must outlive the host. Otherwise the host owns the default
    // object, and launcher_ points to whichever is in use; the save dialog below follows the same
    // pattern.
    if (overrides.launcher) {
        launcher_ = overrides.launcher;
    } else {
        own_launcher_ = std::make_unique<GioUrlLauncher>();
        launcher_ = own_launcher_.get();
    }
    if (overrides.save_dialog) {
        save_dialog_ = overrides.save_dialog;
    } else {
        // The parent window is looked up by label when the dialog asks for it, so no window
        // pointer is kept that could outlast its window.
        own_dialog_ =
            std::make_unique<GtkSaveDialog>([this](const std::string& l) { return gtk_window(l); }, config_.downloads);
        save_dialog_ = own_dialog_.get();
    }
    // This callback lets the bridge run work on the main context. The function is boxed on the
    // heap because it may run after this call has returned. A thread that owns the context runs it
    // at once; from other threads it waits for the loop.
    bridge_ = std::make_unique<Bridge>(*this, random_nonce(), [](std::function<void()> fn) {
        auto* boxed = new std::function<void()>(std::move(fn));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Runs once; the notify function below then deletes the box.
                return G_SOURCE_REMOVE;
            },
            boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
    // Both launcher_ and save_dialog_ are dereferenced here, so this has to follow the choices
    // above.
    services_ = std::make_unique<HostServices>(HostServices{config_.info, *this, *launcher_, *save_dialog_, *this,
                                                            stores_, fs_scope_, deep_links_, config_.dev_tools});
}

GtkHost::~GtkHost() {
    // Destroying a window calls back into the bridge and the window map, so it happens while the
    // members still exist, and before the context's reference is dropped.
    destroy_all_windows();
    if (context_) g_object_unref(context_);
}

static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* files = static_cast<GtkHost::AppFiles*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedFile> file;
    // The scheme alone is not enough: a request for another host under it ends in the not-found
    // error below.
    if (uri && url_has_origin(uri, app_origin())) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        file = serve_asset(*files->table, path ? path : "/", files->prefetch.get());
    }
    if (!file) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // WebKit reads the stream after this function has returned, so the bytes move into a heap
    // string that the GBytes deletes with its last reference.
    auto* owned = new std::string(std::move(file->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only the local references are dropped; the response holds the stream and the stream holds
    // the bytes for as long as they are needed.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::optional<std::string> GtkHost::start() {
    if (!config_.assets) return std::string("no embedded files");
    // The table has to be set before the main window is created, because its first page request
    // reads it.
    app_files_.table = config_.assets;
    // The main page's files are decompressed while the web view starts.
    if (config_.dev_origin.empty()) {
        // Only for embedded pages: with a development origin the main page does not come from this
        // table. An entry that cannot be resolved just means no prefetch.
        if (auto entry = resolve_asset_key(*config_.assets, config_.main_window.url))
            app_files_.prefetch = std::make_unique<AssetPrefetch>(*config_.assets, *entry);
    }
    std::error_code ec;
    fs::create_directories(config_.data_dir, ec);
    if (ec) return "cannot create the data folder " + config_.data_dir.string() + ": " + ec.message();
    ::chmod(config_.data_dir.c_str(), 0700);
    const fs::path web_data = config_.data_dir / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.c_str(), "base-cache-directory", config_.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the data manager.
    g_object_unref(manager);
    // The scheme must be known before any view loads a page from it. WebKit keeps the bare address
    // of app_files_ with no destroy function, so that member has to stay in place while requests
    // can arrive.
    webkit_web_context_register_uri_scheme(context_, kAppScheme, on_app_request, &app_files_, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marks the scheme as secure, as https is, and the next call lets it take part in cross-origin
    // requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

    // Windows without an icon of their own, `main` included, use the default one.
    if (config_.default_icon_rgba.size() == 32 * 32 * 4) {
        // The size test above demands exactly 4096 bytes, which is 32 rows of 128 bytes with four
        // channels per pixel. g_bytes_new copies them, so the pixbuf does not depend on config_.
        GBytes* bytes = g_bytes_new(config_.default_icon_rgba.data(), config_.default_icon_rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    WindowOptions main = config_.main_window;
    if (auto err = create(main)) return "cannot create the main window: " + *err;
    running_ = true;
    return std::nullopt;
}

int GtkHost::run() {
    running_ = true;
    while (running_) g_main_context_iteration(nullptr, TRUE);
    return exit_code_;
}

// Pending store changes are flushed before any window goes. While this runs, quitting_ turns a
// nested call into a no-op, so the first exit code stands. run returns once the current loop
// iteration has finished.
void GtkHost::shutdown(int code) {
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = code;
    flush_before_exit(*services_);
    destroy_all_windows();
    running_ = false;
    quitting_ = false;
}

void GtkHost::destroy_all_windows() {
    // Works on a copy because each destruction erases its label from order_. The map is searched
    // again every time, since an earlier destruction may already have removed a later window.
    auto labels = order_;
    for (const auto& label : labels) {
        auto it = windows_.find(label);
        if (it != windows_.end() && !it->second->destroyed) gtk_widget_destroy(it->second->window);
    }
}

std::optional<std::string> GtkHost::restart() {
    LinuxProcessControl exec(config_.argv, [](int) {});
    // A program file that cannot be run fails here, with everything in place.
    if (auto err = exec.check_restart()) return err;
    // The claim is given up before the new program starts, so that it can take the claim itself.
    if (single_instance_) single_instance_->release();
    destroy_all_windows();
    auto err = exec.restart();
    // Still here: the new program did not start. The running one goes on.
    if (single_instance_ && !single_instance_->reclaim())
        std::cerr << "quillarbent: the single-instance claim could not be taken back\n";
    // The main window was destroyed above, so a failed restart builds it again from the
    // configuration. Other windows are not recreated.
    if (!windows_.count(config_.main_window.label)) {
        if (auto e = create(config_.main_window))
            std::cerr << "quillarbent: cannot create the main window: " << *e << "\n";
    }
    return err;
}

WebKitWebView* GtkHost::web_view(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second->view;
}

GtkWindow* GtkHost::gtk_window(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
}

std::vector<std::string> GtkHost::labels() const {
    // Creation order, since create appends each new label at the end.
    return order_;
}

static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* w = static_cast<GtkHost::Window*>(data);
    // A request for a new window is refused here. Returning TRUE tells WebKit that the decision
    // has been made.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Other kinds of decision, such as those on responses, are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view u = uri ? uri : "";
    // The app's pages, blank frames and the app's own object URLs load; nothing else does.
    const bool own_blob = u.substr(0, 5) == "blob:" && w->host->is_app_page(u.substr(5));
    // An object URL carries its creator's origin after "blob:", so the five characters are cut off
    // and the rest goes through the same page test.
    if (w->host->is_app_page(u) || u == "about:blank" || u == "about:srcdoc" || own_blob) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // The link leaves the app only after a user action; a script that navigates by itself is just
    // stopped.
    if (is_external_url(u) && webkit_navigation_action_is_user_gesture(action)) {
        if (auto err = w->host->services().launcher.open(std::string(u))) std::cerr << "quillarbent: " << *err << "\n";
    }
    return TRUE;
}

// A null result means that no new view is made for the request.
static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkHost::Window*>(data);
    // TRUE stops GTK from destroying the window, so it and its page live on hidden. FALSE lets the
    // destruction go ahead, which leads to the destroy handler.
    if (close_hides(w->label)) {
        gtk_widget_hide(widget);
        return TRUE;
    }
    return FALSE;
}

static void on_script_message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* w = static_cast<GtkHost::Window*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Messages travel as JSON text; a script value of another type is dropped.
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string s = text ? text : "";
    // jsc_value_to_string returns an allocated string, so it is freed once copied.
    g_free(text);
    w->host->handle_script_message(*w, s);
}

std::optional<std::string> GtkHost::create(const WindowOptions& o) {
    if (windows_.count(o.label)) return "a window with the label " + o.label + " already exists";
    auto w = std::make_unique<Window>();
    w->host = this;
    w->label = o.label;
    w->always_on_top = o.always_on_top;

    // This reference is kept until handle_window_destroyed, which still needs the manager to
    // unregister the message handler.
    w->ucm = webkit_user_content_manager_new();
    std::vector<std::string> origins{app_origin()};
    if (!config_.dev_origin.empty()) origins.push_back(config_.dev_origin);
    std::vector<std::string> patterns;
    for (const auto& origin : origins) patterns.push_back(origin + "/*");
    std::vector<const char*> allow;
    // These pointers refer into patterns, which must not change until the script has been created.
    for (const auto& p : patterns) allow.push_back(p.c_str());
    allow.push_back(nullptr);
    // The script carries the nonce, so it goes only to top frames whose address matches one of the
    // app's origins. It is injected at document start, ahead of the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(
        bridge_script_for(o.label, bridge_->nonce(), origins).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(w->ucm, script);
    webkit_user_script_unref(script);
    // The signal is connected before the handler is registered, so no message can arrive without a
    // receiver.
    g_signal_connect(w->ucm, "script-message-received::qbIpc", G_CALLBACK(on_script_message_received), w.get());
    webkit_user_content_manager_register_script_message_handler(w->ucm, "qbIpc");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, config_.dev_tools);
    // A page left behind goes away: a suspended copy in the back-forward cache
    // would keep its storage transactions and its bridge state alive.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // The new view has a floating reference, which the window takes over in gtk_container_add
    // below.
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                           w->ucm, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), w.get());
    g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // A new page starts with no listeners and no handles of its own.
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             auto* w = static_cast<GtkHost::Window*>(data);
                             // Uses the same bridge cleanup as a destroyed window, though the
                             // window itself stays; a reload therefore drops what the previous
                             // page had registered.
                             w->host->bridge().window_closed(w->label);
                         }
                     }),
                     w.get());

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(w->window);
    gtk_window_set_title(win, o.title.c_str());
    gtk_window_set_default_size(win, o.width, o.height);
    // The size hint sets both directions at once, so a minimum that was not given becomes 1: a
    // minimum width of 300 alone gives 300 by 1.
    if (o.min_width || o.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = o.min_width.value_or(1);
        geometry.min_height = o.min_height.value_or(1);
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(win, o.resizable);
    gtk_window_set_keep_above(win, o.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, o.skip_taskbar);
    gtk_window_set_accept_focus(win, TRUE);
    gtk_window_set_focus_on_map(win, o.focus);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w.get());
    g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* w = static_cast<GtkHost::Window*>(data);
                         w->destroyed = true;
                         w->host->handle_window_destroyed(w->label);
                     }),
                     w.get());

    // The conditional yields a temporary string in both cases, and binding it to a const reference
    // keeps it alive until the function ends.
    const std::string& page_origin = config_.dev_origin.empty() ? app_origin() : config_.dev_origin;
    webkit_web_view_load_uri(w->view, (page_origin + o.url).c_str());
    gtk_widget_show(GTK_WIDGET(w->view));
    if (o.visible) gtk_widget_show(w->window);

    order_.push_back(o.label);
    // Moving the unique_ptr does not move the Window, so the addresses handed to the signals above
    // stay valid.
    windows_.emplace(o.label, std::move(w));
    return std::nullopt;
}

void GtkHost::handle_script_message(Window& w, const std::string& text) {
    if (w.destroyed) return;
    const char* uri = webkit_web_view_get_uri(w.view);
    // The address comes from the view and not from the message, so a page cannot claim to be
    // another one.
    const bool app_page = uri && is_app_page(uri);
    json msg = json::parse(text, nullptr, false);
    // Internal messages end in this branch: a wrong page or nonce, or an unknown kind, is dropped
    // and never reaches the bridge.
    if (msg.is_object() && msg.contains("internal")) {
        // The drag region: handled here, no page-callable command behind it.
        if (!app_page || msg.value("nonce", std::string()) != bridge_->nonce()) return;
        if (msg["internal"] == "console" && msg["level"].is_string() && msg["text"].is_string()) {
            std::cerr << page_console_line(w.label, msg["level"].get<std::string>(), msg["text"].get<std::string>())
                      << std::endl;
            return;
        }
        if (msg["internal"] == "drag") {
            GdkDisplay* display = gtk_widget_get_display(w.window);
            GdkSeat* seat = gdk_display_get_default_seat(display);
            int x = 0, y = 0;
            // The message brings no GDK event, so the pointer position that the drag needs is
            // asked from the seat. Without a seat it stays at 0, 0.
            if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
            gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, GDK_CURRENT_TIME);
        }
        return;
    }
    // The text goes on unparsed together with the result of the page test, and the bridge decides
    // what to do with it.
    bridge_->handle_message(w.label, app_page, text);
}

void GtkHost::handle_window_destroyed(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    Window* w = it->second.get();
    // Both objects can outlive this entry through other references, so every handler that holds w
    // is disconnected before w is freed.
    g_signal_handlers_disconnect_by_data(w->ucm, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    webkit_user_content_manager_unregister_script_message_handler(w->ucm, "qbIpc");
    g_object_unref(w->ucm);
    std::erase(order_, label);
    bridge_->window_closed(label);
    // This comes last because label may refer to the string inside the Window that is freed here;
    // it must not be used afterwards.
    windows_.erase(it);
}

bool GtkHost::with_window(const std::string& label, const std::function<void(Window&)>& fn) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    // Closing destroys the window inside fn, and its handler erases the entry, so neither the
    // iterator nor the Window may be touched after this call.
    fn(*it->second);
    return true;
}

bool GtkHost::show(const std::string& label) {
    return with_window(label, [](Window& w) { gtk_widget_show(w.window); });
}

bool GtkHost::hide(const std::string& label) {
    return with_window(label, [](Window& w) { gtk_widget_hide(w.window); });
}

bool GtkHost::unminimize(const std::string& label) {
    return with_window(label, [](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
}

bool GtkHost::set_focus(const std::string& label) {
    return with_window(label, [](Window& w) { gtk_window_present(GTK_WINDOW(w.window)); });
}

bool GtkHost::close(const std::string& label) {
    return with_window(label, [](Window& w) { gtk_widget_destroy(w.window); });
}

bool GtkHost::set_always_on_top(const std::string& label, bool on) {
    return with_window(label, [on](Window& w) {
        // Remembered here because state reports this flag and does not ask GTK for it.
        w.always_on_top = on;
        gtk_window_set_keep_above(GTK_WINDOW(w.window), on);
    });
}

std::optional<WindowState> GtkHost::state(const std::string& label) const {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    const Window& w = *it->second;
    GtkWindow* win = GTK_WINDOW(w.window);
    WindowState s;
    s.title = gtk_window_get_title(win) ? gtk_window_get_title(win) : "";
    s.visible = gtk_widget_get_visible(w.window);
    s.focused = gtk_window_is_active(win);
    // There is no GDK window until the widget is realised; minimized then keeps its default.
    if (GdkWindow* gdk = gtk_widget_get_window(w.window))
        s.minimized = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.maximized = gtk_window_is_maximized(win);
    s.always_on_top = w.always_on_top;
    s.resizable = gtk_window_get_resizable(win);
    // GTK sizes are in logical units and are multiplied into device pixels: 800 by 600 at scale 2
    // is reported as 1600 by 1200.
    int scale = gtk_widget_get_scale_factor(w.window);
    s.scale_factor = scale;
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    s.inner_width = width * scale;
    s.inner_height = height * scale;
    s.outer_width = s.inner_width;
    s.outer_height = s.inner_height;
    // The frame extents include the window's decorations. Before the window is realised there is
    // no frame to measure, so the outer size stays equal to the inner one.
    if (GdkWindow* gdk = gtk_widget_get_window(w.window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        s.outer_width = frame.width * scale;
        s.outer_height = frame.height * scale;
    }
    return s;
}

void GtkHost::show_inspector(const std::string& label) {
    if (!config_.dev_tools) return;
    if (WebKitWebView* view = web_view(label)) webkit_web_inspector_show(webkit_web_view_get_inspector(view));
}

void GtkHost::deliver(const std::string& label, std::int64_t id, const std::string& text) {
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second->destroyed) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    // The id becomes a JavaScript number, which is exact for whole numbers up to 2^53.
    g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
    g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(text.c_str()));
    // The values are passed as named arguments and not pasted into the source, so the text needs
    // no escaping. A page without the host object ignores the call.
    static const char body[] = "const h = window.__QB_HOST__; if (h) h.__dispatch(id, text);";
    // The length of -1 means the body ends at its NUL. No callback is given, so the outcome of the
    // script is not reported.
    webkit_web_view_call_async_javascript_function(it->second->view, body, -1, g_variant_builder_end(&args), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qb
