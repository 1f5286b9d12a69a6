/*
 * Adds the built-in commands to the bridge first, then the updater's, built from the configured
 * endpoints, key and current version.
 */
#include "app/plugins.h"

#include "update/bridge_commands.h"

namespace qb {

void register_app_plugins(Bridge& bridge, HostServices& services, const UpdaterSettings& updater) {
    register_builtin_commands(bridge, services);
    update::registerUpdaterCommands(bridge,
                                    update::makeBuildUpdater(updater.endpoints, updater.pubkey, services.info.version));
}

}  // namespace qb
