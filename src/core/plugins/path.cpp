// path: granted to the pages, served by nothing.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_path(Bridge& bridge, HostServices&) {
    bridge.commands().grant_unserved({"plugin:path|basename", "plugin:path|dirname", "plugin:path|extname",
                                      "plugin:path|is_absolute", "plugin:path|join", "plugin:path|normalize",
                                      "plugin:path|resolve", "plugin:path|resolve_directory"});
}

}  // namespace qb::plugins
