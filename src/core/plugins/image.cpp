// image: granted to the pages, served by nothing.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_image(Bridge& bridge, HostServices&) {
    bridge.commands().grant_unserved({"plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new",
                                      "plugin:image|rgba", "plugin:image|size"});
}

}  // namespace qb::plugins
