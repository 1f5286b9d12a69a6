// The host's built-in plugins, one file each. Every plugin registers the
// commands it serves on the bridge and names the commands its permission set
// grants without serving them (those answer "not found"); the grant the
// permission check uses is exactly what the plugins registered.
#pragma once

#include "core/bridge.h"
#include "core/commands.h"

namespace qb::plugins {

void register_app(Bridge& bridge, HostServices& services);
void register_deep_link(Bridge& bridge, HostServices& services);
void register_dialog(Bridge& bridge, HostServices& services);
void register_event(Bridge& bridge, HostServices& services);
void register_fs(Bridge& bridge, HostServices& services);
void register_image(Bridge& bridge, HostServices& services);
void register_menu(Bridge& bridge, HostServices& services);
void register_opener(Bridge& bridge, HostServices& services);
void register_path(Bridge& bridge, HostServices& services);
void register_process(Bridge& bridge, HostServices& services);
void register_resources(Bridge& bridge, HostServices& services);
void register_shell(Bridge& bridge, HostServices& services);
void register_store(Bridge& bridge, HostServices& services);
void register_tray(Bridge& bridge, HostServices& services);
void register_webview(Bridge& bridge, HostServices& services);
void register_window(Bridge& bridge, HostServices& services);

}  // namespace qb::plugins
