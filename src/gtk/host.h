// The desktop host over GTK 3 and WebKitGTK: one shared web context with a
// persistent profile, the app scheme serving the embedded files, one window
// per label, and the bridge wired to each web view.
#pragma once

#include "core/assets.h"
#include "core/bridge.h"
#include "core/commands.h"
#include "core/desktop.h"
#include "core/platform.h"
#include "core/scopes.h"
#include "core/store.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace qb {

inline constexpr const char* kAppScheme = "qb-app";
inline constexpr const char* kAppHost = "localhost";

// "qb-app://localhost"
std::string app_origin();
// Addresses that a navigation hands to the system instead of loading.
bool is_external_url(std::string_view uri);

struct HostConfig {
    AppInfo info;
    WindowOptions main_window;
    const AssetTable* assets = nullptr;
    std::filesystem::path data_dir;   // store files; the web view profile lives in data_dir/webview
    std::filesystem::path cache_dir;  // web view cache
    std::filesystem::path downloads;  // fs write scope
    std::vector<std::string> argv;    // for a restart
    // Development builds only: the front end's development server
    // ("http://localhost:5173"); pages then load from there instead of the
    // embedded files. Empty in release builds.
    std::string dev_origin;
    std::vector<std::string> deep_link_schemes;
    // The default window icon, 32x32 RGBA; set before `main` is created.
    std::vector<unsigned char> default_icon_rgba;
    // Development builds: the web inspector may open, and the page's console
    // errors and warnings are passed to standard error in every build.
    bool dev_tools = false;
};

// Services a caller may replace (tests pass fakes); null means the Linux one.
struct HostOverrides {
    UrlLauncher* launcher = nullptr;
    SaveDialog* save_dialog = nullptr;
};

class GtkHost : public WindowSystem, public ProcessControl {
  public:
    GtkHost(HostConfig config, HostOverrides overrides = {});
    ~GtkHost() override;

    // Creates the web context and the configured `main` window. Returns an error text on failure.
    std::optional<std::string> start();
    // Runs the main loop until an orderly quit; returns the exit status.
    int run();
    // Flushes the stores, destroys every window (no close request), ends the loop.
    void shutdown(int code);

    Bridge& bridge() { return *bridge_; }
    HostServices& services() { return *services_; }
    DeepLinks& deep_links() { return deep_links_; }
    // The claim a restart gives up before the program replaces itself.
    void set_single_instance(SingleInstance* instance) { single_instance_ = instance; }
    WebKitWebView* web_view(const std::string& label) const;
    GtkWindow* gtk_window(const std::string& label) const;
    bool running() const { return running_; }
    // True for addresses of the app's own pages (the app origin, or the
    // development server when one is configured).
    bool is_app_page(std::string_view uri) const;
    int exit_code() const { return exit_code_; }

    // WindowSystem
    std::vector<std::string> labels() const override;
    std::optional<std::string> create(const WindowOptions& options) override;
    bool show(const std::string& label) override;
    bool hide(const std::string& label) override;
    bool unminimize(const std::string& label) override;
    bool set_focus(const std::string& label) override;
    bool close(const std::string& label) override;
    bool set_always_on_top(const std::string& label, bool on) override;
    std::optional<WindowState> state(const std::string& label) const override;
    void deliver(const std::string& label, std::int64_t id, const std::string& json) override;
    void show_inspector(const std::string& label) override;

    // ProcessControl
    void exit(int code) override { shutdown(code); }
    // Starts the program afresh in place: the single-instance claim is given
    // up and the windows are closed just before. When the program cannot be
    // started, the claim and the `main` window come back and the error is
    // returned.
    std::optional<std::string> restart() override;

    struct Window;
    // The embedded files the app scheme serves, with the entry page's first
    // files decompressed ahead (release builds, which load the embedded page).
    struct AppFiles {
        const AssetTable* table = nullptr;
        std::unique_ptr<AssetPrefetch> prefetch;
    };
    // Signal handlers of a window's web view and widget.
    void handle_script_message(Window& w, const std::string& text);
    void handle_window_destroyed(const std::string& label);

  private:
    void destroy_all_windows();
    // Runs `fn` on the window labelled `label`; false when there is none.
    bool with_window(const std::string& label, const std::function<void(Window&)>& fn);

    HostConfig config_;
    std::unique_ptr<UrlLauncher> own_launcher_;
    std::unique_ptr<SaveDialog> own_dialog_;
    UrlLauncher* launcher_;
    SaveDialog* save_dialog_;
    StoreRegistry stores_;
    FsScope fs_scope_;
    DeepLinks deep_links_;
    SingleInstance* single_instance_ = nullptr;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<HostServices> services_;
    AppFiles app_files_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    std::vector<std::string> order_;  // creation order of the labels
    bool running_ = false;
    bool quitting_ = false;
    int exit_code_ = 0;
};

}  // namespace qb
