// webview: the pages open the timer and companion windows.
#include "core/plugins/args.h"
#include "core/plugins/plugins.h"

#include <cmath>

namespace qb::plugins {

namespace {

// The range check runs on the double before the cast, so the rounded result fits an int. It also
// comes before rounding: 640.5 becomes 641, but 0.9 gives the fallback although it would round to
// 1. Text, NaN and anything above 100000 give the fallback too.
int size_arg(const json& options, const char* name, int fallback) {
    auto it = options.find(name);
    if (it == options.end() || !it->is_number()) return fallback;
    double v = it->get<double>();
    if (!std::isfinite(v) || v < 1 || v > 100000) return fallback;
    return static_cast<int>(std::lround(v));
}

// Returns nullopt where size_arg would use a default, so the host can tell "no minimum" from a
// given one. Zero is in range here: 0.4 becomes 0, while -5 counts as not given.
std::optional<int> optional_size_arg(const json& options, const char* name) {
    auto it = options.find(name);
    if (it == options.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v) || v < 0 || v > 100000) return std::nullopt;
    return static_cast<int>(std::lround(v));
}

}  // namespace

void register_webview(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    c.add("plugin:webview|create_webview_window", [&windows = s.windows](const Invocation& inv, Reply r) {
        const json& o = inv.args.at("options");
        WindowOptions w;
        w.label = string_arg(o, "label");
        if (!valid_window_label(w.label)) return r.reject("invalid window label: " + w.label);
        std::string url = string_arg(o, "url");
        // The page's URL is reduced to an app-relative one, and the host puts its own origin in
        // front when it loads the window.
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
        // A label names one window at most. The host's create makes the same check before it
        // builds anything.
        for (const auto& existing : windows.labels()) {
            if (existing == w.label) return r.reject("a window with the label " + w.label + " already exists");
        }
        if (auto err = windows.create(w)) return r.reject(*err);
        r.resolve();
    });
    // Development builds open the calling window's web inspector; the shipped
    // program has none, and the toggle does nothing.
    c.add("plugin:webview|internal_toggle_devtools", [&s](const Invocation& inv, Reply r) {
        // The target is the calling window's own label; a label in the arguments is not read here.
        if (s.dev_tools) s.windows.show_inspector(inv.label);
        r.resolve();
    });
    c.grant_unserved(
        {"plugin:webview|get_all_webviews", "plugin:webview|webview_position", "plugin:webview|webview_size"});
}

}  // namespace qb::plugins
