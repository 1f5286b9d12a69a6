// Plugin registration, in the app's fixed order. Each plugin adds its
// commands to the host's bridge (see docs/bridge.md, "Adding commands").
#pragma once

#include "core/bridge.h"
#include "core/commands.h"

#include <string>
#include <vector>

namespace qb {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of a Minisign public-key file
};

// Registers every plugin: the host's built-in ones and the updater.
void register_app_plugins(Bridge& bridge, HostServices& services, const UpdaterSettings& updater);

}  // namespace qb
