/*
 * Connects the toolkit-free rules to GTK and the GLib main loop. Tray signals become events for
 * handleTrayIconEvent() and handleTrayMenuEvent(); a readable single-instance socket becomes
 * onLaunch calls. DeepLinks keeps the current URL list behind a mutex, and both the delayed
 * start-up delivery and a later launch turn such a list into a JSON payload for
 * deep-link-received. Callbacks hold plain pointers to the host, the tray and the instance, so
 * these must outlive the signals and sources that use them.
 */
#include "desktop_gtk.h"

#include <glib-unix.h>
#include <nlohmann/json.hpp>

#include <cstring>

// GtkStatusIcon is the XEmbed tray of GTK 3; it is deprecated in favour of
// desktop-specific trays but is what the freedesktop system tray speaks.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qb::desktop {

namespace {

// Owns one reference to the icon and one to the menu, handed over by createGtkTray(); the host is
// only borrowed. Members are public because the signal handlers below reach into them.
class GtkTray : public Tray {
 public:
  GtkTray(HostControl &host, GtkStatusIcon *icon, GtkWidget *menu) : host_(host), icon_(icon), menu_(menu) {}
  ~GtkTray() override {
    if (icon_) {
      gtk_status_icon_set_visible(icon_, FALSE);
      g_object_unref(icon_);
    }
    if (menu_) {
      // Destroying the menu also destroys its items, whose handlers hold a pointer to this object;
      // the unref then gives back our own reference.
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }
  GtkStatusIcon *statusIcon() const override { return icon_; }
  GtkWidget *menu() const override { return menu_; }
  HostControl &host_;
  GtkStatusIcon *icon_;
  GtkWidget *menu_;
};

void onMenuItem(GtkMenuItem *item, gpointer data) {
  auto *tray = static_cast<GtkTray *>(data);
  const char *id = static_cast<const char *>(g_object_get_data(G_OBJECT(item), "qb-id"));
  if (id) handleTrayMenuEvent(tray->host_, id);
}

// A left click on the icon.
void onActivate(GtkStatusIcon *, gpointer data) {
  handleTrayIconEvent(static_cast<GtkTray *>(data)->host_, {TrayIconEvent::Kind::Click, MouseButton::Left});
}

// The right button (or the menu key) shows the menu next to the icon, wherever
// the pointer is.
void onPopup(GtkStatusIcon *icon, guint button, guint time, gpointer data) {
  auto *tray = static_cast<GtkTray *>(data);
  gtk_menu_set_screen(GTK_MENU(tray->menu_), gtk_status_icon_get_screen(icon));
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

}  // namespace

std::unique_ptr<Tray> createGtkTray(HostControl &host, const std::vector<unsigned char> &rgba, std::string *error) {
  // The pixbuf below relies on these dimensions: 32 rows of 128 bytes make 4,096, and a shorter
  // buffer would be read past its end.
  if (rgba.size() != 32 * 32 * 4) {
    if (error) *error = "the default window icon is missing";
    return nullptr;
  }
  GtkWidget *menu = gtk_menu_new();
  if (!menu) {
    if (error) *error = "cannot create the tray menu";
    return nullptr;
  }
  g_object_ref_sink(menu);
  // g_bytes_new() copies the pixels and the pixbuf keeps its own reference, so neither rgba nor
  // this handle has to last.
  auto *bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(bytes);
  GtkStatusIcon *icon = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  if (!icon) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    if (error) *error = "cannot create the tray icon";
    return nullptr;
  }
  auto tray = std::make_unique<GtkTray>(host, icon, menu);
  for (const auto &entry : trayMenu()) {
    GtkWidget *item = entry.separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.separator()) {
      g_object_set_data_full(G_OBJECT(item), "qb-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(onMenuItem), tray.get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  gtk_status_icon_set_tooltip_text(icon, trayTooltip().c_str());
  gtk_status_icon_set_title(icon, "Quillarbent");
  g_signal_connect(icon, "activate", G_CALLBACK(onActivate), tray.get());
  g_signal_connect(icon, "popup-menu", G_CALLBACK(onPopup), tray.get());
  gtk_status_icon_set_visible(icon, TRUE);
  return tray;
}

namespace {
struct Watch {
  SingleInstance *instance;
  std::function<void(const SingleInstance::Launch &)> onLaunch;
};

gboolean onReadable(gint, GIOCondition, gpointer data) {
  // Takes launches until acceptOne() returns nullopt, which needs the non-blocking listener. A
  // refused peer ends the loop too; connections still queued keep the socket readable and bring
  // the callback back.
  auto *w = static_cast<Watch *>(data);
  while (auto launch = w->instance->acceptOne()) w->onLaunch(*launch);
  return G_SOURCE_CONTINUE;
}
}  // namespace

void watchSingleInstance(SingleInstance &instance, std::function<void(const SingleInstance::Launch &)> onLaunch) {
  if (instance.listenFd() < 0) return;
  auto *w = new Watch{&instance, std::move(onLaunch)};
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, instance.listenFd(), G_IO_IN, onReadable, w,
                     [](gpointer p) { delete static_cast<Watch *>(p); });
}

std::optional<std::vector<std::string>> DeepLinks::applyArgs(const std::vector<std::string> &args) {
  auto urls = deepLinkFromArgs(args, schemes_);
  if (urls) {
    std::lock_guard lock(mu_);
    current_ = urls;
  }
  return urls;
}

std::optional<std::vector<std::string>> DeepLinks::current() const {
  // Returns a copy made under the lock, so the caller can read it without holding the mutex.
  std::lock_guard lock(mu_);
  return current_;
}

std::string urlListJson(const std::vector<std::string> &urls) { return nlohmann::json(urls).dump(); }

std::string DeepLinks::currentJson() const {
  auto c = current();
  return c ? urlListJson(*c) : "null";
}

namespace {
struct Delivery {
  HostControl *host;
  std::string payload;
};
}  // namespace

void scheduleStartupDeepLinks(HostControl &host, const DeepLinks &links) {
  auto current = links.current();
  if (!current) return;
  // The payload is fixed now: a list that changes during the delay does not alter it, and links
  // need not outlive the timer.
  auto *d = new Delivery{&host, urlListJson(*current)};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStartupDeepLinkDelayMs,
      [](gpointer p) -> gboolean {
        auto *d = static_cast<Delivery *>(p);
        d->host->emitToAll("deep-link-received", d->payload);
        return G_SOURCE_REMOVE;
      },
      d, [](gpointer p) { delete static_cast<Delivery *>(p); });
}

void handleSecondInstance(HostControl &host, DeepLinks &links, const SingleInstance::Launch &launch) {
  // applyArgs() stores the list before the event goes out, so a listener that then reads the
  // current list finds the new one.
  if (auto urls = links.applyArgs(launch.args)) host.emitToAll("deep-link-received", urlListJson(*urls));
  showAndFocusMain(host);
}

}  // namespace qb::desktop
