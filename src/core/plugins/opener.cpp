// opener: mail, telephone and web addresses in the user's default handler.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_opener(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    c.add("plugin:opener|open_url", [&launcher = s.launcher](const Invocation& inv, Reply r) {
        std::string url = string_arg(inv.args, "url");
        // Refused before the URL is looked at, since the launcher takes only a URL and uses the
        // default handler. An absent, null or empty `with` passes.
        if (!string_arg(inv.args, "with").empty()) return r.reject(opener_with_refused_error());
        if (!opener_url_allowed(url)) return r.reject(opener_refused_error(url));
        // Reached only after both refusals above have been ruled out.
        if (auto err = launcher.open(url)) return r.reject(*err);
        r.resolve();
    });
    c.grant_unserved({"plugin:opener|reveal_item_in_dir"});
}

}  // namespace qb::plugins
