#include "app/desktop_integration.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern const unsigned char qb_default_icon_rgba[4096];

namespace qb {

void HostControlAdapter::showWindow(const std::string& label) { host_.show(label); }
void HostControlAdapter::focusWindow(const std::string& label) { host_.set_focus(label); }
void HostControlAdapter::hideWindow(const std::string& label) { host_.hide(label); }
void HostControlAdapter::emitToAll(const std::string& event, const std::string& payload_json) {
    auto payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return;
    host_.bridge().emit(event, std::move(payload));
}
void HostControlAdapter::exitApp(int status) { host_.shutdown(status); }

bool SocketSingleInstance::acquire(const std::vector<std::string>& argv, Handler on_second_launch) {
    std::string cwd;
    if (char* c = ::getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    std::string err;
    switch (instance_.acquire({argv, cwd}, &err)) {
    case desktop::SingleInstance::Outcome::HandedOver:
        return false;
    case desktop::SingleInstance::Outcome::Failed:
        error_ = err;
        return false;
    case desktop::SingleInstance::Outcome::Primary:
        break;
    }
    desktop::watchSingleInstance(instance_, [on_second_launch](const desktop::SingleInstance::Launch& l) {
        on_second_launch(l.args, l.cwd);
    });
    return true;
}

std::string instance_runtime_dir(const std::string& identifier) {
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/') return std::string(rt) + "/" + identifier;
    return "/tmp/" + identifier + "-" + std::to_string(::getuid());
}

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

std::string executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

std::optional<std::string> setup_desktop(GtkHost& host, const AppConfiguration& config,
                                         const std::vector<std::string>& argv, DesktopIntegration& out) {
    out.control = std::make_unique<HostControlAdapter>(host);
    std::vector<unsigned char> icon(qb_default_icon_rgba, qb_default_icon_rgba + sizeof(qb_default_icon_rgba));

    // Windows without an icon of their own use the default one.
    {
        GBytes* bytes = g_bytes_new(icon.data(), icon.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }

    // 1. Tray menu and icon.
    std::string err;
    out.tray = desktop::createGtkTray(*out.control, icon, &err);
    if (!out.tray) return err;

    // 2. URL scheme, for the current user, at every start.
    const char* home = std::getenv("HOME");
    std::string h = home ? home : "";
    desktop::SchemeRegistration reg{env_or("XDG_DATA_HOME", h + "/.local/share"),
                                    env_or("XDG_CONFIG_HOME", h + "/.config"),
                                    executable_path(),
                                    config.info.identifier,
                                    config.info.name,
                                    config.deep_link_schemes};
    if (auto e = desktop::registerSchemes(reg)) return "URL scheme registration failed: " + *e;

    // 3. The start-up URL: kept for get_current and delivered after a delay.
    out.links = std::make_unique<desktop::DeepLinks>(config.deep_link_schemes);
    if (auto urls = out.links->applyArgs(argv)) host.deep_links().set(*urls);
    desktop::scheduleStartupDeepLinks(*out.control, *out.links);

    return std::nullopt;
}

void handle_second_instance(GtkHost& host, DesktopIntegration& desktop, const std::vector<std::string>& argv) {
    if (!desktop.control || !desktop.links) return;
    desktop::handleSecondInstance(*desktop.control, *desktop.links, {argv, ""});
    if (auto current = desktop.links->current()) host.deep_links().set(*current);
}

}  // namespace qb
