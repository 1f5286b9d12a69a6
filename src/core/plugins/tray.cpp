// tray: granted to the pages, served by nothing (the tray is the host's own).
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_tray(Bridge& bridge, HostServices&) {
    bridge.commands().grant_unserved({"plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id",
                                      "plugin:tray|set_icon", "plugin:tray|set_icon_as_template",
                                      "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
                                      "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
                                      "plugin:tray|set_tooltip", "plugin:tray|set_visible"});
}

}  // namespace qb::plugins
