// The program's start-up: the configuration on its own thread, the single
// instance, the host, the plugins, the setup hook and the main loop.
#include "app/run.h"

#include "app/plugins.h"
#include "gtk/linux_services.h"
#include "gtk/single_instance.h"

#include "app_config.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern const qb::AssetTable qb_icon_assets;

namespace qb {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The built-in configuration: every value is a constant of the build.
struct AppConfiguration {
    HostConfig host;
    UpdaterSettings updater;
};

struct ContextJob {
    const AssetTable* assets = nullptr;
    std::optional<AppConfiguration> result;
};

void* create_context(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        AppConfiguration c;
        c.host.info = {config::kProductName, config::kVersion, config::kIdentifier};
        c.host.main_window.label = config::kMainLabel;
        c.host.main_window.url = std::string(std::string_view(config::kMainPage));  // (GCC 12 warns on a plain assign)
        c.host.main_window.title = config::kProductName;
        c.host.main_window.width = config::kMainWidth;
        c.host.main_window.height = config::kMainHeight;
        c.host.main_window.min_width = config::kMainMinWidth;
        c.host.main_window.min_height = config::kMainMinHeight;
        c.host.main_window.resizable = true;
        c.host.deep_link_schemes = {config::kDeepLinkScheme};
        c.host.dev_origin = config::kDevServerUrl;
        while (!c.host.dev_origin.empty() && c.host.dev_origin.back() == '/') c.host.dev_origin.pop_back();
        c.host.dev_tools = config::kDevTools;
        c.host.default_icon_rgba = default_icon_rgba(qb_icon_assets);
        c.host.assets = job->assets;
        c.updater.endpoints = {config::kUpdateEndpoint};
        c.updater.pubkey = config::kUpdatePubkey;
        job->result = std::move(c);
    } catch (...) {
        job->result.reset();
    }
    return nullptr;
}

AppConfiguration build_on_context_thread(const AssetTable& assets) {
    ContextJob job;
    job.assets = &assets;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, create_context, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::abort();
    }
    pthread_setname_np(thread, "qb-context");
    pthread_join(thread, nullptr);
    if (!job.result) {
        std::fprintf(stderr, "quillarbent: the configuration context failed during creation\n");
        std::exit(101);
    }
    return std::move(*job.result);
}

}  // namespace

int run_app(int argc, char** argv, const AssetTable& assets, const RunHooks& hooks) {
    std::vector<std::string> args(argv, argv + argc);
    AppConfiguration config = build_on_context_thread(assets);

    // One instance per user: a later launch hands its arguments over and ends
    // here, before any window exists.
    SocketSingleInstance instance(instance_runtime_dir(config.host.info.identifier), "instance");
    std::function<void(const std::vector<std::string>&)> on_second_launch;
    if (!instance.acquire(args, [&](const std::vector<std::string>& a, const std::string&) {
            if (on_second_launch) on_second_launch(a);
        })) {
        if (instance.error()) {
            std::fprintf(stderr, "quillarbent: the application failed to run: %s\n", instance.error()->c_str());
            return 1;
        }
        return 0;
    }
    // The user's URL-scheme registration writes and syncs a few files: it runs
    // while GTK and the main window start, and the setup hook takes its outcome.
    auto registration = register_schemes_in_background(
        scheme_registration(qb_icon_assets, config.host.info, config.host.deep_link_schemes));
    gtk_init(&argc, &argv);

    XdgKnownFolders folders(config.host.info.identifier);
    config.host.data_dir = folders.app_data();
    config.host.cache_dir = folders.app_cache();
    config.host.downloads = folders.downloads();
    config.host.argv = args;

    GtkHost host(config.host);
    register_app_plugins(host.bridge(), host.services(), config.updater);
    if (auto err = host.start()) {
        std::fprintf(stderr, "Failed to setup app: %s\n", err->c_str());
        return 1;
    }
    host.set_single_instance(&instance);
    DesktopIntegration desktop;
    if (auto err = on_setup(host, qb_icon_assets, args, std::move(registration), desktop)) {
        std::fprintf(stderr, "Failed to setup app: %s\n", err->c_str());
        return 1;
    }
    on_second_launch = [&](const std::vector<std::string>& a) { desktop.rules->on_second_launch(a); };
    // An interrupt or termination request quits in order (stores flushed).
    auto quit = +[](gpointer data) -> gboolean {
        static_cast<GtkHost*>(data)->shutdown(0);
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, &host);
    g_unix_signal_add(SIGINT, quit, &host);
    if (hooks.after_setup) hooks.after_setup(host, desktop);
    return host.run();
}

}  // namespace qb
