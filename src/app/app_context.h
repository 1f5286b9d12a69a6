// The application's configuration context, built once per start on the
// context thread.
#pragma once

#include "core/assets.h"
#include "core/commands.h"
#include "core/platform.h"

#include <string>
#include <vector>

namespace qb {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of a Minisign public-key file
};

struct AppConfiguration {
    AppInfo info;
    WindowOptions main_window;
    std::vector<std::string> deep_link_schemes;
    UpdaterSettings updater;
    std::string dev_origin;  // development server origin; empty in release builds
    const AssetTable* assets = nullptr;
};

AppConfiguration build_app_context(const AssetTable& assets);

}  // namespace qb
