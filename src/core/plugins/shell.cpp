// shell: the link script's open, under the shell's built-in rule.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_shell(Bridge& bridge, HostServices& s) {
    bridge.commands().add("plugin:shell|open", [&launcher = s.launcher](const Invocation& inv, Reply r) {
        std::string path = string_arg(inv.args, "path");
        if (!string_arg(inv.args, "with").empty()) return r.reject(opener_with_refused_error());
        if (!shell_open_allowed(path)) return r.reject(shell_refused_error(path));
        if (auto err = launcher.open(path)) return r.reject(*err);
        r.resolve();
    });
}

}  // namespace qb::plugins
