/*
 * Fills an AppConfiguration from the build's constants and returns it by value, reading nothing
 * from disk or the environment.
 */
#include "app/app_context.h"

#include "app_config.h"

#include <string>
#include <string_view>

namespace qb {

AppConfiguration build_app_context(const AssetTable& assets) {
    AppConfiguration c;
    c.info = {config::kProductName, config::kVersion, config::kIdentifier};
    c.main_window.label = config::kMainLabel;
    c.main_window.url = std::string(std::string_view(config::kMainPage));
    c.main_window.title = config::kProductName;
    c.main_window.width = config::kMainWidth;
    c.main_window.height = config::kMainHeight;
    c.main_window.min_width = config::kMainMinWidth;
    c.main_window.min_height = config::kMainMinHeight;
    c.main_window.resizable = true;
    c.deep_link_schemes = {config::kDeepLinkScheme};
    c.updater.endpoints = {config::kUpdateEndpoint};
    c.updater.pubkey = config::kUpdatePubkey;
    // Slashes at the end are cut one by one: "host//" gives "host", and an empty or all-slash
    // value ends up empty.
    std::string dev(config::kDevServerUrl);
    while (!dev.empty() && dev.back() == '/') dev.pop_back();
    c.dev_origin = dev;
    // Just the address is kept, so the table must outlive the configuration.
    c.assets = &assets;
    return c;
}

}  // namespace qb
