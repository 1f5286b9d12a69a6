// What the host's built-in plugins (core/plugins/) work with, and their
// registration.
#pragma once

#include "core/bridge.h"
#include "core/desktop.h"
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

struct HostServices {
    AppInfo info;
    WindowSystem& windows;
    UrlLauncher& launcher;
    SaveDialog& save_dialog;
    ProcessControl& process;
    StoreRegistry& stores;
    FsScope& fs_scope;
    DeepLinks& deep_links;
    bool dev_tools = false;  // development builds: the web inspector may open
};

bool valid_window_label(std::string_view label);
// An app page address for a new window ("/timer", "companion", "index.html"),
// normalised to start with "/"; nullopt for anything with a scheme or host.
std::optional<std::string> app_relative_url(std::string_view url);

// Flushes every store; called before the process ends or is replaced.
void flush_before_exit(HostServices& services);

// Registers every built-in plugin (all but the updater, which the update
// library adds) on `bridge`.
void register_builtin_commands(Bridge& bridge, HostServices& services);

}  // namespace qb
