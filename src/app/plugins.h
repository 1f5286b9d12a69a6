// Plugin registration, in the app's fixed order. Each plugin adds its
// commands to the host's bridge (see docs/bridge.md, "Adding commands").
#pragma once

#include "app/app_context.h"
#include "app/desktop_integration.h"
#include "gtk/host.h"

namespace qb {

// Registers the plugins that are not part of the host's built-in command set.
// The built-in ones (shell, opener, deep-link, store, dialog, fs, process and
// the window/event/app queries) are registered by GtkHost itself.
void register_app_plugins(GtkHost& host, const AppConfiguration& config);

// The setup hook: tray, URL scheme, start-up deep links. Returns an error text
// to stop start-up.
std::optional<std::string> on_setup(GtkHost& host, const AppConfiguration& config,
                                    const std::vector<std::string>& argv, DesktopIntegration& desktop);

}  // namespace qb
