#include "app/plugins.h"

namespace qb {

void register_app_plugins(GtkHost& host, const AppConfiguration& config) {
    // updater: plugin:updater|check and plugin:updater|download_and_install are
    // added here by the update library (endpoint and key from config.updater).
    // Until then both answer "Command ... not found".
    (void)host;
    (void)config;
}

std::optional<std::string> on_setup(GtkHost& host, const AppConfiguration& config) {
    // Tray icon and menu, the URL-scheme registration and the delayed start-up
    // deep-link delivery hook in here (Tray, SchemeRegistration and
    // SingleInstance in core/platform.h; the current URL list is
    // host.deep_links(), and host.bridge().emit() is safe from any thread).
    (void)host;
    (void)config;
    return std::nullopt;
}

}  // namespace qb
