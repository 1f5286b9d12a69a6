// app: the program's name, version and identifier.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_app(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    // Each of the three handlers keeps its own copy of `info`, taken at registration, so a later
    // change to `s.info` does not show in the answers.
    c.add("plugin:app|version", [info = s.info](const Invocation&, Reply r) { r.resolve(info.version); });
    c.add("plugin:app|name", [info = s.info](const Invocation&, Reply r) { r.resolve(info.name); });
    c.add("plugin:app|identifier", [info = s.info](const Invocation&, Reply r) { r.resolve(info.identifier); });
    // Passes the permission check without a handler, so a call answers "not found".
    c.grant_unserved({"plugin:app|bundle_type", "plugin:app|register_listener", "plugin:app|remove_listener",
                      "plugin:app|framework_version"});
}

}  // namespace qb::plugins
