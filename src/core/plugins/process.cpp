// process: ending the program, or starting it afresh in place.
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_process(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    c.add("plugin:process|exit", [&s](const Invocation& inv, Reply r) {
        int code = 0;
        if (auto it = inv.args.find("code"); it != inv.args.end() && it->is_number_integer()) code = it->get<int>();
        r.resolve();
        flush_before_exit(s);
        s.process.exit(code);
    });
    // Never answers on success: the process is replaced. When the new program
    // cannot be started, the running one stays as it was and the call fails.
    c.add("plugin:process|restart", [&s](const Invocation&, Reply r) {
        flush_before_exit(s);
        if (auto err = s.process.restart()) r.reject(*err);
    });
}

}  // namespace qb::plugins
