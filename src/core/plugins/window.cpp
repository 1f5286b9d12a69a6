// window: finding, showing, raising, pinning and closing the windows, and
// reading their state.
#include "core/desktop.h"
#include "core/plugins/plugins.h"

namespace qb::plugins {

namespace {

// One wording for an unknown label, shared by the commands below that act on or read a single
// window.
std::string window_not_found(const std::string& label) {
    return "window not found: " + label;
}

// The window a window command targets: its `label` argument, else the caller.
std::string target_label(const Invocation& inv) {
    // A label that is not a string counts as absent: {"label": 5} sent from main acts on main and
    // is not an error.
    auto it = inv.args.find("label");
    if (it != inv.args.end() && it->is_string()) return it->get<std::string>();
    return inv.label;
}

}  // namespace

void register_window(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    WindowSystem& windows = s.windows;
    c.add("plugin:window|get_all_windows", [&windows](const Invocation&, Reply r) { r.resolve(windows.labels()); });
    // Registers a command that needs only a target. The op reports an unknown label by returning
    // false, which becomes the rejection. The inner lambda copies op because the parameter is gone
    // once simple returns, while the stored command runs later.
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
    // Closing from a page follows the same close_hides rule as the host's delete-event handler, so
    // a window that hides on the title bar's close button hides here as well. Its page then stays
    // loaded and show can bring it back.
    simple("plugin:window|close",
           [&windows](const std::string& l) { return close_hides(l) ? windows.hide(l) : windows.close(l); });
    // Registered without simple because it needs a second argument. A missing or non-boolean value
    // throws while the arguments are evaluated, before the window is touched.
    c.add("plugin:window|set_always_on_top", [&windows](const Invocation& inv, Reply r) {
        std::string label = target_label(inv);
        if (!windows.set_always_on_top(label, inv.args.at("value").get<bool>()))
            return r.reject(window_not_found(label));
        r.resolve();
    });
    // Registers a command that answers with one part of a window's state. Each call takes a fresh
    // snapshot, so two queries in a row can describe different moments. As in simple, pick is
    // copied into the stored command.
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
    // The host has already multiplied these by the scale factor: a window of 800 by 600 at scale 2
    // answers 1600 by 1200. A page that wants logical units divides by scale_factor.
    query("plugin:window|inner_size", [](const WindowState& w) {
        return json{{"width", w.inner_width}, {"height", w.inner_height}};
    });
    query("plugin:window|outer_size", [](const WindowState& w) {
        return json{{"width", w.outer_width}, {"height", w.outer_height}};
    });
    c.grant_unserved(
        {"plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|cursor_position",
         "plugin:window|inner_position", "plugin:window|internal_toggle_maximize", "plugin:window|is_closable",
         "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_fullscreen",
         "plugin:window|is_maximizable", "plugin:window|is_minimizable", "plugin:window|monitor_from_point",
         "plugin:window|outer_position", "plugin:window|primary_monitor", "plugin:window|theme"});
}

}  // namespace qb::plugins
