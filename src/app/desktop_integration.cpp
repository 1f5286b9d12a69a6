/*
 * Connects the desktop rules to the GTK tray, a GLib timer and the per-user URL-scheme
 * registration. The registration data is gathered from the environment and the embedded icons,
 * written on a separate thread, and its outcome collected by on_setup once the tray exists. The
 * rules object made in on_setup is shared by the tray callbacks and the delayed link timer, so it
 * must stay alive for as long as they can fire.
 */
#include "app/desktop_integration.h"

#include "base/paths.h"

#include <glib.h>

#include <cstdlib>

namespace qb {

namespace {

// A relative or empty value counts as unset: "data" gives the fallback, "/data" is used.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

// A missing key and a stream that fails to decode both give an empty string, so callers test for
// emptiness alone.
std::string embedded(const AssetTable& table, std::string_view key) {
    const EmbeddedFile* f = find_embedded(table, key);
    if (!f) return {};
    return brotli_decompress(f->data, f->stored_size, f->size).value_or("");
}

}  // namespace

std::vector<unsigned char> default_icon_rgba(const AssetTable& icons) {
    std::string bytes = embedded(icons, "/32x32.rgba");
    return {bytes.begin(), bytes.end()};
}

void schedule_startup_deep_links(DesktopRules& rules, const DeepLinks& links) {
    if (!links.current()) return;
    // The timer holds a bare pointer to the rules and, through G_SOURCE_REMOVE, fires once.
    g_timeout_add(
        kStartupDeepLinkDelayMs,
        +[](gpointer data) -> gboolean {
            static_cast<DesktopRules*>(data)->deliver_startup_links();
            return G_SOURCE_REMOVE;
        },
        &rules);
}

SchemeRegistration scheme_registration(const AssetTable& icons, const AppInfo& info,
                                       const std::vector<std::string>& schemes) {
    const char* home = std::getenv("HOME");
    std::string h = home ? home : "";
    SchemeRegistration reg{env_or("XDG_DATA_HOME", h + "/.local/share"),
                           env_or("XDG_CONFIG_HOME", h + "/.config"),
                           running_executable().string(),
                           info.identifier,
                           info.name,
                           schemes,
                           {}};
    // The 256-pixel icon is the file named for 128 at double scale. An icon that cannot be loaded
    // is left out and does not stop the registration.
    for (auto [size, key] : {std::pair{32, "/32x32.png"}, {128, "/128x128.png"}, {256, "/128x128@2x.png"}}) {
        if (std::string png = embedded(icons, key); !png.empty()) reg.icons.emplace_back(size, std::move(png));
    }
    return reg;
}

std::future<std::optional<std::string>> register_schemes_in_background(SchemeRegistration reg) {
    // The task owns its copy of the data. A future from std::async waits in its destructor, so
    // dropping it unread still blocks until the writing ends.
    return std::async(std::launch::async, [reg = std::move(reg)] { return register_schemes(reg); });
}

std::optional<std::string> on_setup(GtkHost& host, const AssetTable& icons, const std::vector<std::string>& argv,
                                    std::future<std::optional<std::string>> registration, DesktopIntegration& out) {
    out.rules = std::make_unique<DesktopRules>(
        host, host,
        [&host](const std::string& event, const nlohmann::json& payload) { host.bridge().emit(event, payload); },
        host.deep_links());
    DesktopRules& rules = *out.rules;

    // 1. Tray menu and icon.
    out.tray = std::make_unique<GtkTray>(default_icon_rgba(icons));
    if (auto err = out.tray->create(
            tray_tooltip(), tray_menu(), [&rules](const std::string& id) { rules.on_tray_menu(id); },
            [&rules] { rules.on_tray_left_click(); }))
        return err;

    // 2. URL scheme and icons, for the current user, at every start.
    if (auto e = registration.get()) return "URL scheme registration failed: " + *e;

    // 3. The start-up URL: kept for get_current and delivered after a delay.
    rules.on_startup(argv);
    // Comes after on_startup because the link list is tested right here, and without one no timer
    // is set.
    schedule_startup_deep_links(rules, host.deep_links());
    return std::nullopt;
}

}  // namespace qb
