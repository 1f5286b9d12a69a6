// Ties the desktop rules (tray, window rule, deep links, single instance,
// scheme registration) to the running GTK host.
#pragma once

#include "app/app_context.h"
#include "gtk/host.h"
#include "lib/desktop.h"
#include "lib/desktop_gtk.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// The host as seen by the tray and deep-link rules.
class HostControlAdapter : public desktop::HostControl {
public:
    explicit HostControlAdapter(GtkHost& host) : host_(host) {}
    void showWindow(const std::string& label) override;
    void focusWindow(const std::string& label) override;
    void hideWindow(const std::string& label) override;
    void emitToAll(const std::string& event, const std::string& payload_json) override;
    void exitApp(int status) override;

private:
    GtkHost& host_;
};

// The per-user single-instance claim behind the host's interface.
class SocketSingleInstance : public SingleInstance {
public:
    SocketSingleInstance(std::string runtime_dir, std::string name) : instance_(std::move(runtime_dir), std::move(name)) {}
    bool acquire(const std::vector<std::string>& argv, Handler on_second_launch) override;
    void release() override { instance_.release(); }
    // Set when acquire() could neither claim nor hand over.
    const std::optional<std::string>& error() const { return error_; }

private:
    desktop::SingleInstance instance_;
    std::optional<std::string> error_;
};

// Folder for the single-instance socket: $XDG_RUNTIME_DIR/<identifier>, or a
// per-user folder under /tmp when there is no runtime dir.
std::string instance_runtime_dir(const std::string& identifier);

// Everything the setup hook made that must live as long as the process.
struct DesktopIntegration {
    std::unique_ptr<HostControlAdapter> control;
    std::unique_ptr<desktop::DeepLinks> links;
    std::unique_ptr<desktop::Tray> tray;
};

// The setup hook's desktop steps, in order: tray menu and icon, URL-scheme
// registration, the start-up deep-link delivery.
std::optional<std::string> setup_desktop(GtkHost& host, const AppConfiguration& config,
                                         const std::vector<std::string>& argv, DesktopIntegration& out);

// A later launch handed over to the running instance: the deep-link rule,
// deep-link-received for a match, then show and focus `main`.
void handle_second_instance(GtkHost& host, DesktopIntegration& desktop, const std::vector<std::string>& argv);

}  // namespace qb
