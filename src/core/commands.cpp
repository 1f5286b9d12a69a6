#include "core/commands.h"

#include "core/assets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace qb {

namespace {

struct StoreResource : Resource {
    std::shared_ptr<Store> store;
};

std::string window_not_found(const std::string& label) { return "window not found: " + label; }

// The window a window command targets: its `label` argument, else the caller.
std::string target_label(const Invocation& inv) {
    auto it = inv.args.find("label");
    if (it != inv.args.end() && it->is_string()) return it->get<std::string>();
    return inv.label;
}

std::string string_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return {};
    return it->get<std::string>();
}

int size_arg(const json& options, const char* name, int fallback) {
    auto it = options.find(name);
    if (it == options.end() || !it->is_number()) return fallback;
    double v = it->get<double>();
    if (!std::isfinite(v) || v < 1 || v > 100000) return fallback;
    return static_cast<int>(std::lround(v));
}

std::optional<int> optional_size_arg(const json& options, const char* name) {
    auto it = options.find(name);
    if (it == options.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v) || v < 0 || v > 100000) return std::nullopt;
    return static_cast<int>(std::lround(v));
}

bool bool_arg(const json& options, const char* name, bool fallback) {
    auto it = options.find(name);
    return it != options.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<std::string> write_whole_file(const FsScope::Target& target, const std::string& shown,
                                            const std::string& bytes) {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (!target.picked) flags |= O_NOFOLLOW;
    int fd = ::open(target.path.c_str(), flags, 0644);
    if (fd < 0) return "failed to write " + shown + ": " + std::strerror(errno);
    if (!write_all(fd, bytes)) {
        std::string err = "failed to write " + shown + ": " + std::strerror(errno);
        ::close(fd);
        return err;
    }
    if (::close(fd) != 0) return "failed to write " + shown + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

bool close_hides(const std::string& label) { return label == "main"; }

bool valid_window_label(std::string_view label) { return valid_event_name(label); }

std::optional<std::string> app_relative_url(std::string_view url) {
    if (url.empty()) return std::string("/");
    if (url.substr(0, 2) == "//" || url.find('\\') != std::string_view::npos) return std::nullopt;
    // A scheme is letters, digits, "+", "-", "." before the first ":" that
    // comes ahead of any "/", "?" or "#".
    auto colon = url.find(':');
    auto stop = url.find_first_of("/?#");
    if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) return std::nullopt;
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    std::string out(url);
    if (out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

void flush_before_exit(HostServices& services) {
    if (auto err = services.stores.flush_all()) std::cerr << "quillarbent: " << *err << "\n";
}

void register_builtin_commands(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    WindowSystem& windows = s.windows;

    // --- event
    c.add("plugin:event|listen", [&bridge](const Invocation& inv, Reply r) {
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        auto handler = inv.args.at("handler").get<std::int64_t>();
        r.resolve(bridge.events().listen(inv.label, event, handler));
    });
    c.add("plugin:event|unlisten", [&bridge](const Invocation& inv, Reply r) {
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        bridge.events().unlisten(inv.label, event, inv.args.at("eventId").get<std::int64_t>());
        r.resolve();
    });
    c.add("plugin:event|emit", [&bridge](const Invocation& inv, Reply r) {
        std::string event = string_arg(inv.args, "event");
        if (!valid_event_name(event)) return r.reject(invalid_event_error(event));
        json payload = inv.args.contains("payload") ? inv.args["payload"] : json(nullptr);
        bridge.events().emit(event, payload);
        r.resolve();
    });

    // --- window
    c.add("plugin:window|get_all_windows", [&windows](const Invocation&, Reply r) { r.resolve(windows.labels()); });
    auto simple = [&](const char* key, std::function<bool(const std::string&)> op) {
        c.add(key, [op](const Invocation& inv, Reply r) {
            std::string label = target_label(inv);
            if (!op(label)) return r.reject(window_not_found(label));
            r.resolve();
        });
    };
    simple("plugin:window|show", [&windows](const std::string& l) { return windows.show(l); });
    simple("plugin:window|unminimize", [&windows](const std::string& l) { return windows.unminimize(l); });
    simple("plugin:window|set_focus", [&windows](const std::string& l) { return windows.set_focus(l); });
    simple("plugin:window|close", [&windows](const std::string& l) {
        return close_hides(l) ? windows.hide(l) : windows.close(l);
    });
    c.add("plugin:window|set_always_on_top", [&windows](const Invocation& inv, Reply r) {
        std::string label = target_label(inv);
        if (!windows.set_always_on_top(label, inv.args.at("value").get<bool>())) return r.reject(window_not_found(label));
        r.resolve();
    });
    auto query = [&](const char* key, std::function<json(const WindowState&)> pick) {
        c.add(key, [&windows, pick](const Invocation& inv, Reply r) {
            std::string label = target_label(inv);
            auto st = windows.state(label);
            if (!st) return r.reject(window_not_found(label));
            r.resolve(pick(*st));
        });
    };
    query("plugin:window|title", [](const WindowState& w) { return json(w.title); });
    query("plugin:window|is_visible", [](const WindowState& w) { return json(w.visible); });
    query("plugin:window|is_focused", [](const WindowState& w) { return json(w.focused); });
    query("plugin:window|is_minimized", [](const WindowState& w) { return json(w.minimized); });
    query("plugin:window|is_maximized", [](const WindowState& w) { return json(w.maximized); });
    query("plugin:window|is_always_on_top", [](const WindowState& w) { return json(w.always_on_top); });
    query("plugin:window|is_resizable", [](const WindowState& w) { return json(w.resizable); });
    query("plugin:window|scale_factor", [](const WindowState& w) { return json(w.scale_factor); });
    query("plugin:window|inner_size", [](const WindowState& w) {
        return json{{"width", w.inner_width}, {"height", w.inner_height}};
    });
    query("plugin:window|outer_size", [](const WindowState& w) {
        return json{{"width", w.outer_width}, {"height", w.outer_height}};
    });

    // --- webview
    c.add("plugin:webview|create_webview_window", [&windows](const Invocation& inv, Reply r) {
        const json& o = inv.args.at("options");
        WindowOptions w;
        w.label = string_arg(o, "label");
        if (!valid_window_label(w.label)) return r.reject("invalid window label: " + w.label);
        std::string url = string_arg(o, "url");
        auto rel = app_relative_url(url);
        if (!rel) return r.reject("window URL must be an app page: " + url);
        w.url = *rel;
        w.title = string_arg(o, "title");
        w.width = size_arg(o, "width", 800);
        w.height = size_arg(o, "height", 600);
        w.min_width = optional_size_arg(o, "minWidth");
        w.min_height = optional_size_arg(o, "minHeight");
        w.resizable = bool_arg(o, "resizable", true);
        w.always_on_top = bool_arg(o, "alwaysOnTop", false);
        w.skip_taskbar = bool_arg(o, "skipTaskbar", false);
        w.visible = bool_arg(o, "visible", true);
        w.focus = bool_arg(o, "focus", true);
        for (const auto& existing : windows.labels()) {
            if (existing == w.label) return r.reject("a window with the label " + w.label + " already exists");
        }
        if (auto err = windows.create(w)) return r.reject(*err);
        r.resolve();
    });

    // Developer tools are not part of the shipped program: the toggle does nothing.
    c.add("plugin:webview|internal_toggle_devtools", [](const Invocation&, Reply r) { r.resolve(); });

    // --- app
    c.add("plugin:app|version", [info = s.info](const Invocation&, Reply r) { r.resolve(info.version); });
    c.add("plugin:app|name", [info = s.info](const Invocation&, Reply r) { r.resolve(info.name); });
    c.add("plugin:app|identifier", [info = s.info](const Invocation&, Reply r) { r.resolve(info.identifier); });

    // --- resources
    c.add("plugin:resources|close", [&bridge](const Invocation& inv, Reply r) {
        auto rid = inv.args.at("rid").get<std::int64_t>();
        if (!bridge.resources().close(rid, inv.label)) return r.reject("unknown resource id " + std::to_string(rid));
        r.resolve();
    });

    // --- deep-link
    c.add("plugin:deep-link|get_current", [&dl = s.deep_links](const Invocation&, Reply r) {
        if (!dl.current()) return r.resolve(nullptr);
        r.resolve(*dl.current());
    });

    // --- opener and shell
    c.add("plugin:opener|open_url", [&launcher = s.launcher](const Invocation& inv, Reply r) {
        std::string url = string_arg(inv.args, "url");
        if (!string_arg(inv.args, "with").empty()) return r.reject(opener_with_refused_error());
        if (!opener_url_allowed(url)) return r.reject(opener_refused_error(url));
        if (auto err = launcher.open(url)) return r.reject(*err);
        r.resolve();
    });
    c.add("plugin:shell|open", [&launcher = s.launcher](const Invocation& inv, Reply r) {
        std::string path = string_arg(inv.args, "path");
        if (!string_arg(inv.args, "with").empty()) return r.reject(opener_with_refused_error());
        if (!shell_open_allowed(path)) return r.reject(shell_refused_error(path));
        if (auto err = launcher.open(path)) return r.reject(*err);
        r.resolve();
    });

    // --- store
    auto store_of = [&bridge](const Invocation& inv) -> std::shared_ptr<Store> {
        auto res = bridge.resources().get<StoreResource>(inv.args.at("rid").get<std::int64_t>());
        return res ? res->store : nullptr;
    };
    auto bad_rid = [](const Invocation& inv) { return "unknown store id " + inv.args.at("rid").dump(); };
    auto rids = std::make_shared<std::map<const Store*, std::int64_t>>();
    c.add("plugin:store|load", [&bridge, &stores = s.stores, rids](const Invocation& inv, Reply r) {
        std::string path = string_arg(inv.args, "path");
        ordered_json defaults = ordered_json::object();
        if (auto o = inv.args.find("options"); o != inv.args.end() && o->is_object()) {
            if (auto d = o->find("defaults"); d != o->end() && d->is_object()) defaults = ordered_json::parse(d->dump());
        }
        auto loaded = stores.load(path, defaults);
        if (auto* err = std::get_if<std::string>(&loaded)) return r.reject(*err);
        auto store = std::get<std::shared_ptr<Store>>(loaded);
        auto it = rids->find(store.get());
        if (it == rids->end()) {
            auto res = std::make_shared<StoreResource>();
            res->store = store;
            it = rids->emplace(store.get(), bridge.resources().add(res, "")).first;
        }
        r.resolve(it->second);
    });
    c.add("plugin:store|get", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        auto value = store->get(inv.args.at("key").get<std::string>());
        if (!value) return r.resolve(json{{"exists", false}, {"value", nullptr}});
        r.resolve(json{{"exists", true}, {"value", json::parse(value->dump())}});
    });
    c.add("plugin:store|set", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        json value = inv.args.contains("value") ? inv.args["value"] : json(nullptr);
        if (auto err = store->set(inv.args.at("key").get<std::string>(), ordered_json::parse(value.dump())))
            return r.reject(*err);
        r.resolve();
    });
    c.add("plugin:store|delete", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        bool existed = false;
        if (auto err = store->remove(inv.args.at("key").get<std::string>(), existed)) return r.reject(*err);
        r.resolve(existed);
    });
    c.add("plugin:store|save", [store_of, bad_rid](const Invocation& inv, Reply r) {
        auto store = store_of(inv);
        if (!store) return r.reject(bad_rid(inv));
        if (auto err = store->save()) return r.reject(*err);
        r.resolve();
    });

    // --- dialog
    c.add("plugin:dialog|save", [&dialog = s.save_dialog, &scope = s.fs_scope](const Invocation& inv, Reply r) {
        SaveDialogOptions o;
        if (auto it = inv.args.find("options"); it != inv.args.end() && it->is_object()) {
            o.default_path = string_arg(*it, "defaultPath");
            o.title = string_arg(*it, "title");
            if (auto f = it->find("filters"); f != it->end() && f->is_array()) {
                for (const auto& filter : *f) {
                    SaveDialogFilter sf;
                    sf.name = string_arg(filter, "name");
                    if (auto e = filter.find("extensions"); e != filter.end() && e->is_array())
                        sf.extensions = e->get<std::vector<std::string>>();
                    o.filters.push_back(std::move(sf));
                }
            }
        }
        dialog.run(inv.label, o, [&scope, r](std::optional<std::string> chosen) {
            if (!chosen) return r.resolve(nullptr);
            scope.allow_picked_file(*chosen);
            r.resolve(*chosen);
        });
    });

    // --- fs
    c.add("plugin:fs|write_file", [&scope = s.fs_scope](const Invocation& inv, Reply r) {
        auto h = inv.headers.find("path");
        if (h == inv.headers.end()) return r.reject("missing path header");
        std::string path = percent_decode(h->second);
        auto checked = scope.check_write(path);
        if (auto* err = std::get_if<std::string>(&checked)) return r.reject(*err);
        if (auto err = write_whole_file(std::get<FsScope::Target>(checked), path, inv.body.value_or("")))
            return r.reject(*err);
        r.resolve();
    });

    // --- process
    c.add("plugin:process|exit", [&s](const Invocation& inv, Reply r) {
        int code = 0;
        if (auto it = inv.args.find("code"); it != inv.args.end() && it->is_number_integer()) code = it->get<int>();
        r.resolve();
        flush_before_exit(s);
        s.process.exit(code);
    });
    c.add("plugin:process|restart", [&s](const Invocation&, Reply r) {
        flush_before_exit(s);
        if (s.single_instance) s.single_instance->release();
        if (auto err = s.process.restart()) r.reject(*err);
    });
}

}  // namespace qb
