// menu: granted to the pages, served by nothing (the tray menu is the host's own).
#include "core/plugins/plugins.h"

namespace qb::plugins {

// The services stay unnamed because nothing here uses them; the parameter keeps the signature the
// same as that of the other register functions.
void register_menu(Bridge& bridge, HostServices&) {
    // The listing decides which refusal a page gets. For `plugin:menu|popup` called from an app
    // page in `main`, `check_command` receives a granted key and returns nothing, so the call goes
    // on and ends as "not found". A key left out of the list would stop earlier with "not allowed
    // by ACL". Serving one of these takes a handler registered with `add`, as the other plugins
    // do.
    bridge.commands().grant_unserved({"plugin:menu|append",
                                      "plugin:menu|create_default",
                                      "plugin:menu|get",
                                      "plugin:menu|insert",
                                      "plugin:menu|is_checked",
                                      "plugin:menu|is_enabled",
                                      "plugin:menu|items",
                                      "plugin:menu|new",
                                      "plugin:menu|popup",
                                      "plugin:menu|prepend",
                                      "plugin:menu|remove",
                                      "plugin:menu|remove_at",
                                      "plugin:menu|set_accelerator",
                                      "plugin:menu|set_as_app_menu",
                                      "plugin:menu|set_as_help_menu_for_nsapp",
                                      "plugin:menu|set_as_window_menu",
                                      "plugin:menu|set_as_windows_menu_for_nsapp",
                                      "plugin:menu|set_checked",
                                      "plugin:menu|set_enabled",
                                      "plugin:menu|set_icon",
                                      "plugin:menu|set_text",
                                      "plugin:menu|text"});
}

}  // namespace qb::plugins
