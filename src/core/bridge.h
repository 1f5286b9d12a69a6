// The page-host bridge: command registry, permission check, replies,
// callbacks and channels, events between windows, and resource handles.
//
// Threading: everything here runs on the main thread except Reply, Channel
// and Bridge::emit, which may be used from any thread; they hand their work to
// the main loop through the `post` function given to the Bridge.
#pragma once

#include "core/platform.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

using json = nlohmann::json;

class Bridge;

// Answers one command call, once. Copies share the same call; later answers are ignored.
class Reply {
  public:
    void resolve(json value = nullptr) const;
    void reject(std::string message) const;

    struct State;

  private:
    friend class Bridge;
    explicit Reply(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// A stream of messages to a page callback, delivered in order.
class Channel {
  public:
    std::int64_t id() const { return id_; }
    const std::string& label() const { return label_; }
    void send(const json& message) const;

  private:
    friend struct Invocation;
    Channel(Bridge* b, std::string label, std::int64_t id) : bridge_(b), label_(std::move(label)), id_(id) {}
    Bridge* bridge_;
    std::string label_;
    std::int64_t id_;
};

struct Invocation {
    std::string cmd;    // "plugin:<plugin>|<command>"
    std::string label;  // calling window
    json args = json::object();
    std::optional<std::string> body;             // raw request body, for raw-body commands
    std::map<std::string, std::string> headers;  // request headers (raw-body commands)
    Bridge* bridge = nullptr;

    // The channel passed as argument `name` ({"__channel__": id}), if any.
    std::optional<Channel> channel(const std::string& name) const;
};

using CommandHandler = std::function<void(const Invocation&, Reply)>;

// The commands the plugins registered. What is registered here is the grant:
// a served command with its handler, or a command the plugin's permission set
// grants without serving it (a call answers "not found").
class CommandRegistry {
  public:
    // Registers the handler of `key`. A key registered twice keeps the last handler.
    void add(std::string key, CommandHandler handler);
    void grant_unserved(std::initializer_list<std::string_view> keys);
    const CommandHandler* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool granted(std::string_view key) const { return granted_.count(key) > 0; }
    bool unserved(std::string_view key) const { return granted(key) && !contains(key); }
    const std::set<std::string, std::less<>>& granted_keys() const { return granted_; }

  private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
    std::set<std::string, std::less<>> granted_;
};

// Something a page holds by number (`rid`).
class Resource {
  public:
    virtual ~Resource() = default;
};

class Resources {
  public:
    // `owner` is the window label the handle belongs to, or empty for a handle
    // shared by every window (closed only with the process).
    std::int64_t add(std::shared_ptr<Resource> resource, std::string owner);
    template <class T>
    std::shared_ptr<T> get(std::int64_t rid) const {
        auto it = items_.find(rid);
        return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second.resource);
    }
    // Frees a window's own handle; shared handles stay. False for an unknown rid.
    bool close(std::int64_t rid, const std::string& caller);
    void drop_owner(const std::string& owner);
    std::size_t size() const { return items_.size(); }

  private:
    struct Item {
        std::shared_ptr<Resource> resource;
        std::string owner;
    };
    std::map<std::int64_t, Item> items_;
    std::int64_t next_ = 1;
};

bool valid_event_name(std::string_view name);
std::string invalid_event_error(std::string_view name);

class EventHub {
  public:
    explicit EventHub(WindowSystem& windows) : windows_(windows) {}
    std::int64_t listen(const std::string& label, const std::string& event, std::int64_t handler);
    void unlisten(const std::string& label, const std::string& event, std::int64_t event_id);
    // Host-side listener; runs on the main thread.
    std::int64_t listen_host(const std::string& event, std::function<void(const json& payload)> fn);
    // Delivers {event, id, payload} to every listener of `event` in every window, then to host listeners.
    void emit(const std::string& event, const json& payload);
    void drop_window(const std::string& label);
    std::size_t listener_count(const std::string& label) const;

  private:
    struct PageListener {
        std::string label;
        std::string event;
        std::int64_t id;
        std::int64_t handler;
    };
    struct HostListener {
        std::string event;
        std::int64_t id;
        std::function<void(const json&)> fn;
    };
    WindowSystem& windows_;
    std::vector<PageListener> page_;
    std::vector<HostListener> host_;
    std::int64_t next_id_ = 1;
};

// The line the host writes to standard error for a page's console error or
// warning: the window, the level and the text, capped at kMaxConsoleText
// characters, with anything shaped like a token (a JWT, a long run of
// key-like characters) replaced by "[redacted]".
inline constexpr std::size_t kMaxConsoleText = 2000;
std::string page_console_line(std::string_view label, std::string_view level, std::string_view text);

class Bridge {
  public:
    using Post = std::function<void(std::function<void()>)>;

    // `nonce` is the per-run secret the injected bridge script sends with each
    // message; `post` runs a function on the main thread.
    Bridge(WindowSystem& windows, std::string nonce, Post post);

    CommandRegistry& commands() { return commands_; }
    Resources& resources() { return resources_; }
    EventHub& events() { return events_; }
    WindowSystem& windows() { return windows_; }
    const std::string& nonce() const { return nonce_; }

    // A message posted by the page of window `label`; `app_origin` tells whether
    // that page is currently one of the app's own pages. Returns false when the
    // message is not a well-formed request carrying the right nonce (dropped).
    bool handle_message(const std::string& label, bool app_origin, const std::string& text);

    // Direct entry (tests, host code): checks permissions and runs the command.
    void invoke(Invocation inv, bool app_origin, std::function<void(bool ok, const json& value)> done);

    // Emits an event to every window from any thread.
    void emit(const std::string& event, json payload);

    // A window went away: its listeners and own resources go with it.
    void window_closed(const std::string& label);

    void post(std::function<void()> fn) const { post_(std::move(fn)); }

  private:
    WindowSystem& windows_;
    std::string nonce_;
    Post post_;
    CommandRegistry commands_;
    Resources resources_;
    EventHub events_;
};

}  // namespace qb
