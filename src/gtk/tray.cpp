/*
 * Puts an icon with a popup menu in the system tray and routes its clicks to two callbacks.
 * create() stores the callbacks, builds the menu and the icon, and connects signal handlers that
 * receive this object as a raw pointer. Each selectable menu item carries its own id, which its
 * handler reads back and passes on. The object must therefore stay alive at the same address while
 * the icon exists, and the destructor undoes the connections and references. GTK has to be
 * initialised before create() is called.
 */
#include "gtk/tray.h"

// GtkStatusIcon is deprecated in favour of desktop-specific trays but is what
// the freedesktop system tray speaks.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qb {

// Either pointer may be null, when create() never ran or returned early.
GtkTray::~GtkTray() {
    if (icon_) {
        gtk_status_icon_set_visible(icon_, FALSE);
        // Unreferencing need not destroy the icon if something else holds it, so the handlers are
        // cut off before this object goes away.
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
    }
    if (menu_) {
        // Destroying the menu takes its items with it; the reference taken in create() keeps the
        // menu's memory valid until the unref.
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

std::optional<std::string> GtkTray::create(const std::string& tooltip, const std::vector<TrayMenuItem>& items,
                                           std::function<void(const std::string&)> on_menu,
                                           std::function<void()> on_left_click) {
    // 32 x 32 pixels of four bytes make 4096 bytes. The pixbuf below reads exactly that many, so
    // any other size is refused before anything is created.
    if (rgba_.size() != 32 * 32 * 4) return std::string("the default window icon is missing");
    on_menu_ = std::move(on_menu);
    on_left_click_ = std::move(on_left_click);
    menu_ = gtk_menu_new();
    if (!menu_) return std::string("cannot create the tray menu");
    // A new widget has a floating reference; sinking it makes this object an owner, matched by the
    // destructor's unref.
    g_object_ref_sink(menu_);
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so the local
    // one can be dropped right after.
    GBytes* bytes = g_bytes_new(rgba_.data(), rgba_.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    g_bytes_unref(bytes);
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (!icon_) return std::string("cannot create the tray icon");
    for (const auto& entry : items) {
        // An empty id marks a separator, whose text is ignored and which gets no handler.
        const bool separator = entry.id.empty();
        GtkWidget* item = separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
        if (!separator) {
            // The item owns this copy of the id and frees it with itself, so `items` need not
            // outlive create().
            g_object_set_data_full(G_OBJECT(item), "qb-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                                 auto* tray = static_cast<GtkTray*>(data);
                                 const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qb-id"));
                                 if (id && tray->on_menu_) tray->on_menu_(id);
                             }),
                             this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    // Makes the items visible inside the menu; the menu itself appears only on a popup.
    gtk_widget_show_all(menu_);
    gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
    gtk_status_icon_set_title(icon_, "Quillarbent");
    // A left click on the icon.
    g_signal_connect(icon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                         auto* tray = static_cast<GtkTray*>(data);
                         // Calling an empty std::function would throw, so a tray without a click
                         // callback ignores the click.
                         if (tray->on_left_click_) tray->on_left_click_();
                     }),
                     this);
    // The right button (or the menu key) shows the menu next to the icon,
    // wherever the pointer is.
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                         auto* tray = static_cast<GtkTray*>(data);
                         gtk_menu_set_screen(GTK_MENU(tray->menu_), gtk_status_icon_get_screen(icon));
                         gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                                        button, time);
                     }),
                     this);
    gtk_status_icon_set_visible(icon_, TRUE);
    return std::nullopt;
}

}  // namespace qb
