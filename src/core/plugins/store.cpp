// store: the front end's JSON key-value files, one shared handle per file.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

namespace {

// Shares ownership of the store, so it stays alive as long as the resource does.
struct StoreResource : Resource {
    std::shared_ptr<Store> store;
};

}  // namespace

void register_store(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    // Turns the page's `rid` into its store, or null when no store resource is found under it; a
    // missing `rid` throws.
    auto store_of = [&bridge](const Invocation& inv) -> std::shared_ptr<Store> {
        auto res = bridge.resources().get<StoreResource>(inv.args.at("rid").get<std::int64_t>());
        return res ? res->store : nullptr;
    };
    // Called only after `store_of` has read `rid`, so the key is known to be present; `dump`
    // prints it as JSON.
    auto bad_rid = [](const Invocation& inv) { return "unknown store id " + inv.args.at("rid").dump(); };
    // Remembers the id given to each store, keyed by address. If the first load of a file is given
    // id 3, a second load that returns the same `Store` finds the entry and answers 3 again.
    auto rids = std::make_shared<std::map<const Store*, std::int64_t>>();
    c.add("plugin:store|load", [&bridge, &stores = s.stores, rids](const Invocation& inv, Reply r) {
        std::string path = string_arg(inv.args, "path");
        ordered_json defaults = ordered_json::object();
        if (auto o = inv.args.find("options"); o != inv.args.end() && o->is_object()) {
            // Anything but an object leaves the defaults empty. Dumping and parsing carries the
            // value over from `json` to `ordered_json`.
            if (auto d = o->find("defaults"); d != o->end() && d->is_object())
                defaults = ordered_json::parse(d->dump());
        }
        auto loaded = stores.load(path, defaults);
        if (auto* err = std::get_if<std::string>(&loaded)) return r.reject(*err);
        auto store = std::get<std::shared_ptr<Store>>(loaded);
        auto it = rids->find(store.get());
        if (it == rids->end()) {
            auto res = std::make_shared<StoreResource>();
            res->store = store;
            // The empty label, in place of `inv.label`, ties the handle to no single window,
            // because other windows that load the same store get this id too.
            it = rids->emplace(store.get(), bridge.resources().add(res, "")).first;
        }
        r.resolve(it->second);
    });
    c.add("plugin:store|get", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        auto value = store->get(inv.args.at("key").get<std::string>());
        // An absent key is an answer, not an error; `exists` lets the page tell it from a key
        // whose stored value is null.
        if (!value) return r.resolve(json{{"exists", false}, {"value", nullptr}});
        r.resolve(json{{"exists", true}, {"value", json::parse(value->dump())}});
    });
    c.add("plugin:store|set", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        // A missing `value` is passed on as null and does not reject the call.
        json value = inv.args.contains("value") ? inv.args["value"] : json(nullptr);
        if (auto err = store->set(inv.args.at("key").get<std::string>(), ordered_json::parse(value.dump())))
            return r.reject(*err);
        r.resolve();
    });
    c.add("plugin:store|delete", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        bool existed = false;
        // `existed` is filled in by `remove` and becomes the answer, so deleting an absent key can
        // resolve with false while a real failure rejects.
        if (auto err = store->remove(inv.args.at("key").get<std::string>(), existed)) return r.reject(*err);
        r.resolve(existed);
    });
    c.add("plugin:store|save", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        // Resolves only once `save` has returned without an error text.
        if (auto err = store->save()) return r.reject(*err);
        r.resolve();
    });
    c.grant_unserved({"plugin:store|clear", "plugin:store|entries", "plugin:store|get_store", "plugin:store|has",
                      "plugin:store|keys", "plugin:store|length", "plugin:store|reload", "plugin:store|reset",
                      "plugin:store|values"});
}

}  // namespace qb::plugins
