#include "update/bridge_commands.h"

#include "base/paths.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "update/error.h"

namespace qb::update {
namespace {

struct UpdateHandle : qb::Resource {
    UpdateOffer offer;
};

// Shared between the command handlers and their worker threads. When the
// bridge drops its handlers, `alive` turns false (under the lock) and running
// transfers are cancelled, so no worker touches the bridge afterwards.
struct Shared {
    std::mutex mutex;
    bool alive = true;
    std::atomic<bool> cancel{false};
    qb::Bridge* bridge = nullptr;

    // Runs `fn` on the main thread if the bridge is still there.
    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (alive) bridge->post(std::move(fn));
    }
    // Runs `fn` now (a Reply or Channel call) if the bridge is still there.
    template <class F>
    void withBridge(F&& fn) {
        std::lock_guard lock(mutex);
        if (alive) fn();
    }
};

// Held only by the handlers: its end marks the end of the bridge.
struct Sentinel {
    explicit Sentinel(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    std::shared_ptr<Shared> shared;
    ~Sentinel() {
        shared->cancel = true;
        std::lock_guard lock(shared->mutex);
        shared->alive = false;
    }
};

std::optional<std::int64_t> ridArg(const qb::json& args) {
    auto it = args.find("rid");
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

std::shared_ptr<const Updater> withCancel(std::shared_ptr<const Updater> updater, const std::shared_ptr<Shared>& s) {
    UpdaterSettings settings = updater->settings();
    std::weak_ptr<Shared> weak = s;
    settings.https.cancelled = [weak] {
        auto shared = weak.lock();
        return !shared || shared->cancel.load();
    };
    return std::make_shared<Updater>(std::move(settings), updater->installer());
}

}  // namespace

std::shared_ptr<const Updater> makeBuildUpdater(const std::vector<std::string>& endpoints, std::string publicKey,
                                                std::string currentVersion) {
    UpdaterSettings settings;
    if (!endpoints.empty()) settings.endpoint = endpoints.front();
    settings.publicKey = std::move(publicKey);
    settings.currentVersion = std::move(currentVersion);
    const std::filesystem::path exe = qb::running_executable();
    std::shared_ptr<Installer> installer;
    if (!exe.empty()) installer = makePlatformInstaller(exe);
    return std::make_shared<Updater>(std::move(settings), std::move(installer));
}

void registerUpdaterCommands(qb::Bridge& bridge, std::shared_ptr<const Updater> original) {
    // Granted by the updater's permission set, not served: the pages download
    // and install in one step.
    bridge.commands().grant_unserved({"plugin:updater|download", "plugin:updater|install"});
    auto shared = std::make_shared<Shared>();
    shared->bridge = &bridge;
    auto sentinel = std::make_shared<Sentinel>(shared);
    auto updater = withCancel(std::move(original), shared);

    bridge.commands().add("plugin:updater|check", [sentinel, updater](const qb::Invocation& inv, qb::Reply reply) {
        std::shared_ptr<Shared> s = sentinel->shared;
        std::thread([s, updater, reply, label = inv.label] {
            std::optional<UpdateOffer> offer;
            try {
                offer = updater->check();
            } catch (const std::exception& e) {
                s->withBridge([&] { reply.reject(e.what()); });
                return;
            }
            if (!offer) {
                s->withBridge([&] { reply.resolve(nullptr); });
                return;
            }
            // Handles live in the bridge's resource table, which the main thread owns.
            s->post([s, reply, label, offer = std::move(*offer)] {
                if (!s->alive) return;  // main thread, like the bridge's own end
                auto handle = std::make_shared<UpdateHandle>();
                handle->offer = offer;
                qb::json result = offer.toJson();
                result["rid"] = s->bridge->resources().add(handle, label);
                reply.resolve(result);
            });
        }).detach();
    });

    bridge.commands().add("plugin:updater|download_and_install", [sentinel, updater, &bridge](const qb::Invocation& inv,
                                                                                              qb::Reply reply) {
        auto rid = ridArg(inv.args);
        auto handle = rid ? bridge.resources().get<UpdateHandle>(*rid) : nullptr;
        if (!handle) return reply.reject("unknown update id " + (rid ? std::to_string(*rid) : std::string("(none)")));
        std::optional<qb::Channel> channel = inv.channel("onEvent");
        std::shared_ptr<Shared> s = sentinel->shared;
        std::thread([s, updater, reply, channel, offer = handle->offer] {
            try {
                updater->downloadAndInstall(offer, [&](const nlohmann::json& message) {
                    if (channel) s->withBridge([&] { channel->send(message); });
                });
            } catch (const std::exception& e) {
                s->withBridge([&] { reply.reject(e.what()); });
                return;
            }
            s->withBridge([&] { reply.resolve(nullptr); });
        }).detach();
    });
}

}  // namespace qb::update
