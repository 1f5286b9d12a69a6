// resources: freeing a handle a page holds.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_resources(Bridge& bridge, HostServices&) {
    bridge.commands().add("plugin:resources|close", [&bridge](const Invocation& inv, Reply r) {
        auto rid = inv.args.at("rid").get<std::int64_t>();
        if (!bridge.resources().close(rid, inv.label)) return r.reject("unknown resource id " + std::to_string(rid));
        r.resolve();
    });
}

}  // namespace qb::plugins
