// The program's real start-up over a small test page, driven by the desktop
// end-to-end tests through its standard input: one request a line, one answer
// a line on standard output ("@<id> <json>"). Test-only: the release program
// has no such channel, and pages cannot reach it.
//
// Requests:
//   <id> js <label> <json string: body of an async function>  -> {ok, value} or {ok:false, error}
//   <id> menu <entry text>       activates the tray menu entry   -> true, or false if there is none
//   <id> click <button>          a click of that mouse button on the tray icon -> true
//   <id> close <label>           a close request, as the window's close button -> true, or false
//   <id> state                   -> {windows: {label: visible}, tray: {...}, emitted: [...]}
#include "app/run.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <gdk/gdkx.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern const qb::AssetTable qb_e2e_page_assets;

namespace {

using json = nlohmann::json;

struct Driver {
    qb::GtkHost* host = nullptr;
    qb::DesktopIntegration* desktop = nullptr;
    json emitted = json::array();  // host-side record of the desktop events
    std::string pending;           // unread part of standard input
};

void answer(const std::string& id, const json& value) {
    std::printf("@%s %s\n", id.c_str(), value.dump().c_str());
    std::fflush(stdout);
}

void run_js(Driver& d, const std::string& id, const std::string& label, const std::string& body) {
    WebKitWebView* view = d.host->web_view(label);
    if (!view) return answer(id, {{"ok", false}, {"error", "no window " + label}});
    auto* owned = new std::string(id);
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            std::string id = *static_cast<std::string*>(data);
            delete static_cast<std::string*>(data);
            GError* error = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (!v) {
                answer(id, {{"ok", false}, {"error", error ? error->message : "no result"}});
                g_clear_error(&error);
                return;
            }
            char* text = jsc_value_to_json(v, 0);
            answer(id, {{"ok", true}, {"value", json::parse(text ? text : "null", nullptr, false)}});
            g_free(text);
            g_object_unref(v);
        },
        owned);
}

GtkWidget* menu_item(Driver& d, const std::string& text) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(d.desktop->tray->menu()));
    GtkWidget* found = nullptr;
    for (GList* i = items; i && !found; i = i->next) {
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
        if (label && text == label) found = GTK_WIDGET(i->data);
    }
    g_list_free(items);
    return found;
}

json menu_texts(Driver& d) {
    json out = json::array();
    GList* items = gtk_container_get_children(GTK_CONTAINER(d.desktop->tray->menu()));
    for (GList* i = items; i; i = i->next) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(i->data)) {
            out.push_back(nullptr);
        } else {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
            out.push_back(label ? label : "");
        }
    }
    g_list_free(items);
    return out;
}

// A press and a release of `button` on the icon's own X window, delivered the
// way GTK delivers pointer events to it.
void click_icon(Driver& d, guint button) {
    GtkStatusIcon* icon = d.desktop->tray->status_icon();
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, gtk_status_icon_get_x11_window_id(icon));
    if (!window) return;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->button.window = GDK_WINDOW(g_object_ref(window));
        ev->button.send_event = TRUE;
        ev->button.time = GDK_CURRENT_TIME;
        ev->button.x = ev->button.y = 8;
        ev->button.button = button;
        gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
}

// Whether the window manager was given an icon for the window (_NET_WM_ICON).
bool has_wm_icon(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return false;
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const bool found = gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_ICON"), GDK_NONE, 0, 1, FALSE,
                                        &type, &format, &length, &data) &&
                       length > 0;
    g_free(data);
    return found;
}

json state(Driver& d) {
    json windows = json::object();
    json icons = json::object();
    for (const auto& label : d.host->labels()) {
        windows[label] = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(d.host->gtk_window(label))));
        icons[label] = has_wm_icon(d.host->gtk_window(label));
    }
    GtkStatusIcon* icon = d.desktop->tray->status_icon();
    gchar* tooltip = gtk_status_icon_get_tooltip_text(icon);
    GdkRectangle area{};
    gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr);
    json tray = {{"embedded", static_cast<bool>(gtk_status_icon_is_embedded(icon))},
                 {"visible", static_cast<bool>(gtk_status_icon_get_visible(icon))},
                 {"tooltip", tooltip ? tooltip : ""},
                 {"menu", menu_texts(d)},
                 {"menuShown", static_cast<bool>(gtk_widget_get_visible(d.desktop->tray->menu()))},
                 {"area", {area.x, area.y, area.width, area.height}}};
    g_free(tooltip);
    json menu_area = nullptr;
    GtkWidget* popup = gtk_widget_get_toplevel(d.desktop->tray->menu());
    if (GdkWindow* gdk = popup ? gtk_widget_get_window(popup) : nullptr; gdk && gtk_widget_get_visible(popup)) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        menu_area = {x, y, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
    }
    tray["menuArea"] = menu_area;
    return {{"windows", windows}, {"icons", icons}, {"tray", tray}, {"emitted", d.emitted}};
}

void handle(Driver& d, const std::string& line) {
    auto sp = line.find(' ');
    if (sp == std::string::npos) return;
    std::string id = line.substr(0, sp);
    std::string rest = line.substr(sp + 1);
    sp = rest.find(' ');
    std::string verb = rest.substr(0, sp);
    std::string arg = sp == std::string::npos ? "" : rest.substr(sp + 1);
    if (verb == "js") {
        auto space = arg.find(' ');
        json body = json::parse(space == std::string::npos ? "" : arg.substr(space + 1), nullptr, false);
        if (!body.is_string()) return answer(id, {{"ok", false}, {"error", "the body must be a JSON string"}});
        run_js(d, id, arg.substr(0, space), body.get<std::string>());
    } else if (verb == "menu") {
        GtkWidget* item = menu_item(d, arg);
        answer(id, item != nullptr);  // before the entry runs: Quit ends the process
        if (item) gtk_menu_item_activate(GTK_MENU_ITEM(item));
    } else if (verb == "click") {
        click_icon(d, static_cast<guint>(std::stoul(arg)));
        answer(id, true);
    } else if (verb == "close") {
        GtkWindow* w = d.host->gtk_window(arg);
        if (w) gtk_window_close(w);
        answer(id, w != nullptr);
    } else if (verb == "state") {
        answer(id, state(d));
    } else {
        answer(id, {{"error", "unknown request " + verb}});
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto* d = static_cast<Driver*>(data);
    char buf[4096];
    gsize n = 0;
    GIOStatus status =
        (condition & G_IO_IN) ? g_io_channel_read_chars(channel, buf, sizeof(buf), &n, nullptr) : G_IO_STATUS_EOF;
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
    d->pending.append(buf, n);
    for (auto nl = d->pending.find('\n'); nl != std::string::npos; nl = d->pending.find('\n')) {
        std::string line = d->pending.substr(0, nl);
        d->pending.erase(0, nl + 1);
        handle(*d, line);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    static Driver driver;
    qb::RunHooks hooks;
    hooks.after_setup = [](qb::GtkHost& host, qb::DesktopIntegration& desktop) {
        driver.host = &host;
        driver.desktop = &desktop;
        for (const char* event : {"deep-link-received", "capture-snapshot", "open-companion"}) {
            host.bridge().events().listen_host(event, [&host, event](const json& payload) {
                // How many listeners the main page had when the event went out.
                driver.emitted.push_back({{"event", event},
                                          {"payload", payload},
                                          {"mainListeners", host.bridge().events().listener_count("main")}});
            });
        }
        GIOChannel* in = g_io_channel_unix_new(0);
        g_io_channel_set_encoding(in, nullptr, nullptr);
        g_io_channel_set_flags(in, G_IO_FLAG_NONBLOCK, nullptr);
        g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &driver);
        g_io_channel_unref(in);
        std::printf("@ready\n");
        std::fflush(stdout);
    };
    return qb::run_app(argc, argv, qb_e2e_page_assets, hooks);
}
