// Ties the desktop rules (core/desktop.h) to the running GTK host: the tray,
// the URL-scheme registration with the icons, and the start-up link.
#pragma once

#include "core/assets.h"
#include "core/desktop.h"
#include "gtk/host.h"
#include "gtk/tray.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// Everything the setup hook made that must live as long as the process.
struct DesktopIntegration {
    std::unique_ptr<DesktopRules> rules;
    std::unique_ptr<GtkTray> tray;
};

// The default window icon (32x32 RGBA) from the embedded icon files.
std::vector<unsigned char> default_icon_rgba(const AssetTable& icons);

// Delivers the start-up link list as deep-link-received after
// kStartupDeepLinkDelayMs, on the main loop; nothing when there is no list.
void schedule_startup_deep_links(DesktopRules& rules, const DeepLinks& links);

// The URL-scheme registration of this program for the current user, with the
// icons: folders from the environment, the executable read at start-up.
SchemeRegistration scheme_registration(const AssetTable& icons, const AppInfo& info,
                                       const std::vector<std::string>& schemes);

// Writes `reg` on a thread of its own (the files are synced one by one), so
// that it runs while GTK and the main window start; the setup hook takes the
// outcome. Gives the error text of the registration, or nothing.
std::future<std::optional<std::string>> register_schemes_in_background(SchemeRegistration reg);

// The setup hook, in order: tray menu and icon, the outcome of the URL-scheme
// registration (waited for when it is still running), the start-up link kept
// for get_current and delivered after kStartupDeepLinkDelayMs. Returns an
// error text to stop start-up.
std::optional<std::string> on_setup(GtkHost& host, const AssetTable& icons, const std::vector<std::string>& argv,
                                    std::future<std::optional<std::string>> registration, DesktopIntegration& out);

}  // namespace qb
