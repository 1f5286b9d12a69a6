// dialog: the native save dialog; a chosen file joins the fs write scope.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

void register_dialog(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    // The dialog and the scope are captured by reference, so both must outlive the registered
    // command.
    c.add("plugin:dialog|save", [&dialog = s.save_dialog, &scope = s.fs_scope](const Invocation& inv, Reply r) {
        SaveDialogOptions o;
        // Missing or non-object options leave every field empty, and the dialog still runs.
        if (auto it = inv.args.find("options"); it != inv.args.end() && it->is_object()) {
            o.default_path = string_arg(*it, "defaultPath");
            o.title = string_arg(*it, "title");
            if (auto f = it->find("filters"); f != it->end() && f->is_array()) {
                for (const auto& filter : *f) {
                    SaveDialogFilter sf;
                    sf.name = string_arg(filter, "name");
                    // An `extensions` value that is no array is ignored, but an array holding a
                    // non-string throws.
                    if (auto e = filter.find("extensions"); e != filter.end() && e->is_array())
                        sf.extensions = e->get<std::vector<std::string>>();
                    o.filters.push_back(std::move(sf));
                }
            }
        }
        // The reply is copied into the callback because the user's choice may come after this
        // handler has returned.
        dialog.run(inv.label, o, [&scope, r](std::optional<std::string> chosen) {
            if (!chosen) return r.resolve(nullptr);
            // The scope is widened before the page learns the path, so a write sent on receiving
            // it is already covered.
            scope.allow_picked_file(*chosen);
            r.resolve(*chosen);
        });
    });
    c.grant_unserved({"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:dialog|open"});
}

}  // namespace qb::plugins
