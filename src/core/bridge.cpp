/*
 * Turns a page's JSON message into a command call and carries the answer back to the window that
 * asked. handle_message checks the message's shape and nonce and builds an Invocation; invoke asks
 * check_command, looks up the handler and gives it a Reply, whose first answer is posted to the
 * main loop and delivered to the page's success or error callback. Channels take the same posted
 * route, while EventHub fans events out to page listeners and then host listeners. Page listeners
 * and owned resources are tied to a window label, and window_closed removes both.
 */
#include "core/bridge.h"

#include "base/base64.h"

#include "core/permissions.h"

#include <algorithm>
#include <cctype>

namespace qb {

struct Reply::State {
    std::function<void(bool, const json&)> done;
    Bridge* bridge = nullptr;
    std::mutex mutex;
    bool answered = false;
};

static void answer(const std::shared_ptr<Reply::State>& s, bool ok, json value) {
    {
        // The flag is tested and set under one lock, so when two threads answer at once only the
        // first gets past. The lock ends before post, so it is not held should post run the
        // function straight away.
        std::lock_guard lock(s->mutex);
        if (s->answered) return;
        s->answered = true;
    }
    // The lambda shares the state, which keeps done alive after the last Reply copy is gone.
    s->bridge->post([s, ok, value = std::move(value)] { s->done(ok, value); });
}

void Reply::resolve(json value) const {
    answer(state_, true, std::move(value));
}

void Reply::reject(std::string message) const {
    answer(state_, false, json(std::move(message)));
}

void Channel::send(const json& message) const {
    Bridge* b = bridge_;
    std::string label = label_;
    std::int64_t id = id_;
    // Serialised on the calling thread, so the caller may change the message once send returns.
    // The lambda captures copies instead of this because the Channel may be gone when it runs; the
    // Bridge must still exist by then.
    std::string text = message.dump();
    b->post([b, label, id, text] { b->windows().deliver(label, id, text); });
}

std::optional<Channel> Invocation::channel(const std::string& name) const {
    auto it = args.find(name);
    if (it == args.end() || !it->is_object()) return std::nullopt;
    auto id = it->find("__channel__");
    if (id == it->end() || !id->is_number_integer()) return std::nullopt;
    return Channel(bridge, label, id->get<std::int64_t>());
}

void CommandRegistry::add(std::string key, CommandHandler handler) {
    // Must come before the next line, which moves key away.
    granted_.insert(key);
    handlers_[std::move(key)] = std::move(handler);
}

void CommandRegistry::grant_unserved(std::initializer_list<std::string_view> keys) {
    for (auto key : keys) granted_.emplace(key);
}

const CommandHandler* CommandRegistry::find(std::string_view key) const {
    auto it = handlers_.find(key);
    return it == handlers_.end() ? nullptr : &it->second;
}

std::int64_t Resources::add(std::shared_ptr<Resource> resource, std::string owner) {
    // Numbers count up from 1 and are not reused, so a stale rid cannot reach a newer resource.
    std::int64_t rid = next_++;
    items_.emplace(rid, Item{std::move(resource), std::move(owner)});
    return rid;
}

bool Resources::close(std::int64_t rid, const std::string& caller) {
    auto it = items_.find(rid);
    if (it == items_.end()) return false;
    if (it->second.owner.empty()) return true;  // shared by every window: stays
    if (it->second.owner != caller) return false;
    items_.erase(it);
    return true;
}

void Resources::drop_owner(const std::string& owner) {
    // The test for an empty owner keeps shared handles even if this is called with an empty label.
    std::erase_if(items_, [&](const auto& kv) { return !kv.second.owner.empty() && kv.second.owner == owner; });
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

std::string invalid_event_error(std::string_view name) {
    return "invalid event name: " + std::string(name);
}

std::int64_t EventHub::listen(const std::string& label, const std::string& event, std::int64_t handler) {
    std::int64_t id = next_id_++;
    // The id names this registration and is what unlisten expects; handler is the page callback
    // that deliveries go to. Host listeners draw their ids from the same counter.
    page_.push_back({label, event, id, handler});
    return id;
}

void EventHub::unlisten(const std::string& label, const std::string& event, std::int64_t event_id) {
    // All three must match, so an id that belongs to another window or another event removes
    // nothing.
    std::erase_if(page_,
                  [&](const PageListener& l) { return l.label == label && l.event == event && l.id == event_id; });
}

std::int64_t EventHub::listen_host(const std::string& event, std::function<void(const json&)> fn) {
    std::int64_t id = next_id_++;
    host_.push_back({event, id, std::move(fn)});
    return id;
}

void EventHub::emit(const std::string& event, const json& payload) {
    // Copy first: a delivery may not change the lists, but a host listener may.
    auto page = page_;
    for (const auto& l : page) {
        if (l.event != event) continue;
        json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
        windows_.deliver(l.label, l.handler, message.dump());
    }
    // A listener that registers another one while this loop runs does not disturb it: the new one
    // first hears the next emit.
    auto host = host_;
    for (const auto& l : host) {
        if (l.event == event) l.fn(payload);
    }
}

void EventHub::drop_window(const std::string& label) {
    std::erase_if(page_, [&](const PageListener& l) { return l.label == label; });
}

std::size_t EventHub::listener_count(const std::string& label) const {
    return static_cast<std::size_t>(
        std::count_if(page_.begin(), page_.end(), [&](const PageListener& l) { return l.label == label; }));
}

Bridge::Bridge(WindowSystem& windows, std::string nonce, Post post)
    : windows_(windows), nonce_(std::move(nonce)), post_(std::move(post)), events_(windows) {}

bool Bridge::handle_message(const std::string& label, bool app_origin, const std::string& text) {
    // The false turns parse exceptions off; bad text gives a discarded value instead.
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return false;
    auto nonce = msg.find("nonce");
    if (nonce == msg.end() || !nonce->is_string() || nonce->get<std::string>() != nonce_) return false;
    auto cmd = msg.find("cmd");
    auto cb = msg.find("callback");
    auto err = msg.find("error");
    // Both callback ids must be present before anything runs, since without them neither a result
    // nor an error could reach the page.
    if (cmd == msg.end() || !cmd->is_string() || cb == msg.end() || !cb->is_number_integer() || err == msg.end() ||
        !err->is_number_integer())
        return false;

    Invocation inv;
    inv.cmd = cmd->get<std::string>();
    inv.label = label;
    inv.bridge = this;
    const std::int64_t ok_id = cb->get<std::int64_t>();
    const std::int64_t err_id = err->get<std::int64_t>();
    auto fail = [&](const std::string& message) { windows_.deliver(label, err_id, json(message).dump()); };

    if (auto a = msg.find("args"); a != msg.end() && !a->is_null()) inv.args = *a;
    if (auto b = msg.find("body"); b != msg.end() && b->is_string()) {
        // By now the request has passed the nonce and shape checks, so a bad body is reported
        // through the error callback and the function still returns true.
        auto bytes = base64_decode(b->get<std::string>());
        if (!bytes) {
            fail("invalid request body");
            return true;
        }
        inv.body = std::move(*bytes);
    }
    if (auto h = msg.find("headers"); h != msg.end() && h->is_object()) {
        for (auto& [k, v] : h->items()) {
            if (v.is_string()) inv.headers[k] = v.get<std::string>();
        }
    }
    invoke(std::move(inv), app_origin, [this, label, ok_id, err_id](bool ok, const json& value) {
        windows_.deliver(label, ok ? ok_id : err_id, value.dump());
    });
    return true;
}

void Bridge::invoke(Invocation inv, bool app_origin, std::function<void(bool, const json&)> done) {
    inv.bridge = this;
    auto state = std::make_shared<Reply::State>();
    state->done = std::move(done);
    state->bridge = this;
    Reply reply(state);
    // The permission check comes before the lookup, so a refused call gets the refusal text
    // whether or not a handler exists.
    if (auto refusal = check_command(inv.cmd, commands_.granted(inv.cmd), inv.label, app_origin)) {
        reply.reject(*refusal);
        return;
    }
    const CommandHandler* handler = commands_.find(inv.cmd);
    if (!handler) {
        reply.reject(not_found_error(inv.cmd));
        return;
    }
    // A handler may keep a copy of reply and answer after it returns. If it throws after
    // answering, the reject below has no effect, because the first answer stands.
    try {
        (*handler)(inv, reply);
    } catch (const std::exception& e) {
        // Malformed arguments (a wrong JSON type) end up here.
        reply.reject(std::string("invalid arguments for ") + inv.cmd + ": " + e.what());
    }
}

std::string page_console_line(std::string_view label, std::string_view level, std::string_view text) {
    // Runs of characters that tokens and keys are made of; a long one is
    // taken for a secret (a JWT's three parts count as one run).
    auto key_char = [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '+' || c == '/' || c == '=';
    };
    std::string out;
    std::size_t i = 0;
    // The cap is tested between steps, so one long run can carry out past it; the resize after the
    // loop trims that.
    while (i < text.size() && out.size() < kMaxConsoleText) {
        std::size_t j = i;
        while (j < text.size() && key_char(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) {
            std::string_view run = text.substr(i, j - i);
            const bool has_digit = std::any_of(run.begin(), run.end(), [](unsigned char c) { return std::isdigit(c); });
            const bool is_path = run.find('/') != std::string_view::npos && run.find('.') != std::string_view::npos &&
                                 run.substr(0, 3) != "eyJ";
            // Length alone is not enough: 40 letters without a digit stay readable, while 40 hex
            // characters with digits are replaced. A run holding both "/" and "." is taken for a
            // file path and kept, unless it starts with "eyJ", as a JWT does.
            if (run.size() >= 32 && has_digit && !is_path)
                out += "[redacted]";
            else
                out += run;
            i = j;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Newlines and other control bytes become spaces, so one page message stays on one line of
        // output; tabs are kept.
        out += c < 0x20 && c != '\t' ? ' ' : static_cast<char>(c);
        ++i;
    }
    if (out.size() > kMaxConsoleText) out.resize(kMaxConsoleText);
    // The marker means input was left unread, and it is added on top of the cap.
    if (i < text.size()) out += " [...]";
    return "quillarbent: page " + std::string(label) + " " + std::string(level) + ": " + out;
}

void Bridge::emit(const std::string& event, json payload) {
    // An invalid name is dropped without any report to the caller.
    if (!valid_event_name(event)) return;
    // The listener lists have no lock, so the emit itself must run on the main thread, whichever
    // thread called this.
    post([this, event, payload = std::move(payload)] { events_.emit(event, payload); });
}

void Bridge::window_closed(const std::string& label) {
    events_.drop_window(label);
    resources_.drop_owner(label);
}

}  // namespace qb
