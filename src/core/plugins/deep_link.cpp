// deep-link: the links the program was started with, or the last later launch's.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_deep_link(Bridge& bridge, HostServices& s) {
    bridge.commands().add("plugin:deep-link|get_current", [&links = s.deep_links](const Invocation&, Reply r) {
        if (!links.current()) return r.resolve(nullptr);
        r.resolve(*links.current());
    });
}

}  // namespace qb::plugins
