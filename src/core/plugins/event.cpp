// event: listeners and emits between the windows and the host.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_event(Bridge& bridge, HostServices&) {
    CommandRegistry& c = bridge.commands();
    c.add("plugin:event|listen", [&bridge](const Invocation& inv, Reply r) {
        // A missing or null name becomes the empty string and goes through the same validity check
        // as any other.
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        // Unlike the name, a missing `handler` throws here, before a listener is added.
        auto handler = inv.args.at("handler").get<std::int64_t>();
        // Resolves with the id that the page later hands back as `eventId` to unlisten.
        r.resolve(bridge.events().listen(inv.label, event, handler));
    });
    c.add("plugin:event|unlisten", [&bridge](const Invocation& inv, Reply r) {
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        // The caller's label goes along with the id, so the request is made for the calling
        // window.
        bridge.events().unlisten(inv.label, event, inv.args.at("eventId").get<std::int64_t>());
        r.resolve();
    });
    c.add("plugin:event|emit", [&bridge](const Invocation& inv, Reply r) {
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        // The `contains` test must come first: `[]` on a const object needs the key to exist.
        json payload = inv.args.contains("payload") ? inv.args["payload"] : json(nullptr);
        bridge.events().emit(event, payload);
        r.resolve();
    });
    c.grant_unserved({"plugin:event|emit_to"});
}

}  // namespace qb::plugins
