// The host's built-in commands: event, window, webview, app, resources,
// deep-link, opener, shell, store, dialog, fs and process.
#pragma once

#include "core/bridge.h"
#include "core/platform.h"
#include "core/scopes.h"
#include "core/store.h"

#include <optional>
#include <string>
#include <vector>

namespace qb {

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

// The deep-link plugin's current URL list: null until a start-up or later
// launch carries a link.
class DeepLinkState {
public:
    void set(std::vector<std::string> urls) { current_ = std::move(urls); }
    const std::optional<std::vector<std::string>>& current() const { return current_; }

private:
    std::optional<std::vector<std::string>> current_;
};

struct HostServices {
    AppInfo info;
    WindowSystem& windows;
    UrlLauncher& launcher;
    SaveDialog& save_dialog;
    ProcessControl& process;
    StoreRegistry& stores;
    FsScope& fs_scope;
    DeepLinkState& deep_links;
    SingleInstance* single_instance = nullptr;  // released before a restart
};

// Window rule: a close request on `main` hides it; other windows close.
bool close_hides(const std::string& label);

bool valid_window_label(std::string_view label);
// An app page address for a new window ("/timer", "companion", "index.html"),
// normalised to start with "/"; nullopt for anything with a scheme or host.
std::optional<std::string> app_relative_url(std::string_view url);

// Flushes every store; called before the process ends or is replaced.
void flush_before_exit(HostServices& services);

void register_builtin_commands(Bridge& bridge, HostServices& services);

}  // namespace qb
