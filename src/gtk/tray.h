// The tray as a GTK status icon (the XEmbed system tray of GTK 3): icon,
// tooltip, a menu on the right button and an action on the left button.
#pragma once

#include "core/platform.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace qb {

class GtkTray : public Tray {
  public:
    // `rgba32x32`: the icon, 32x32 RGBA (4,096 bytes).
    explicit GtkTray(std::vector<unsigned char> rgba32x32) : rgba_(std::move(rgba32x32)) {}
    ~GtkTray() override;

    std::optional<std::string> create(const std::string& tooltip, const std::vector<TrayMenuItem>& menu,
                                      std::function<void(const std::string& item_id)> on_menu,
                                      std::function<void()> on_left_click) override;

    // For tests: the status icon and its menu.
    GtkStatusIcon* status_icon() const { return icon_; }
    GtkWidget* menu() const { return menu_; }

  private:
    std::vector<unsigned char> rgba_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::function<void(const std::string&)> on_menu_;
    std::function<void()> on_left_click_;
};

}  // namespace qb
