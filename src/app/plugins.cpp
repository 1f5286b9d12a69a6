#include "app/plugins.h"

#include "update/bridge_commands.h"

namespace qb {

void register_app_plugins(GtkHost& host, const AppConfiguration& config) {
    // updater: plugin:updater|check and plugin:updater|download_and_install.
    update::registerUpdaterCommands(
        host.bridge(), update::makeBuildUpdater(config.updater.endpoints, config.updater.pubkey, config.info.version));
}

std::optional<std::string> on_setup(GtkHost& host, const AppConfiguration& config,
                                    const std::vector<std::string>& argv, DesktopIntegration& desktop) {
    // Tray icon and menu, the URL-scheme registration and the delayed start-up
    // deep-link delivery.
    return setup_desktop(host, config, argv, desktop);
}

}  // namespace qb
