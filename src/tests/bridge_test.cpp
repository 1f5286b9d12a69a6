// The bridge and the built-in commands against fake platform services.
#include "core/bridge.h"
#include "core/commands.h"
#include "core/permissions.h"

#include "app_config.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using qb::json;

namespace {

using qb::test::Delivery;
using qb::test::FakeDialog;
using qb::test::FakeLauncher;
using qb::test::FakeProcess;
using qb::test::FakeWindows;
using qb::test::TempDir;

class BridgeTest : public ::testing::Test {
  protected:
    BridgeTest()
        : downloads(tmp.path() / "Downloads"),
          stores(tmp.path() / "data"),
          scope(downloads),
          bridge(windows, "nonce-1", [](std::function<void()> fn) { fn(); }),
          deep_links({"quillarbent"}),
          services{{qb::config::kProductName, qb::config::kVersion, qb::config::kIdentifier},
                   windows,
                   launcher,
                   dialog,
                   process,
                   stores,
                   scope,
                   deep_links} {
        fs::create_directories(downloads);
        qb::register_builtin_commands(bridge, services);
    }

    struct Result {
        bool ok;
        json value;
    };
    Result call(const std::string& label, const std::string& cmd, json args = json::object(),
                std::optional<std::string> body = std::nullopt, std::map<std::string, std::string> headers = {}) {
        qb::Invocation inv;
        inv.cmd = cmd;
        inv.label = label;
        inv.args = std::move(args);
        inv.body = std::move(body);
        inv.headers = std::move(headers);
        Result r{false, json("no answer")};
        bridge.invoke(std::move(inv), true, [&](bool ok, const json& v) { r = {ok, v}; });
        return r;
    }
    std::string error_of(const std::string& label, const std::string& cmd, json args = json::object()) {
        auto r = call(label, cmd, std::move(args));
        EXPECT_FALSE(r.ok) << cmd << " " << r.value;
        return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
    }

    TempDir tmp;
    fs::path downloads;
    FakeWindows windows;
    FakeLauncher launcher;
    FakeDialog dialog;
    FakeProcess process;
    qb::StoreRegistry stores;
    qb::FsScope scope;
    qb::Bridge bridge;
    qb::DeepLinks deep_links;
    qb::HostServices services;
};

TEST_F(BridgeTest, PermittedButUnimplementedCommandsAreNotFound) {
    for (const char* key : {"plugin:fs|read_file", "plugin:fs|scope-app-index", "plugin:fs|remove",
                            "plugin:dialog|open", "plugin:tray|new", "plugin:menu|new", "plugin:path|join"}) {
        EXPECT_EQ(error_of("main", key), "Command " + std::string(key) + " not found");
    }
    EXPECT_EQ(error_of("other", "plugin:app|version"), "Command plugin:app|version not allowed by ACL");
    EXPECT_EQ(error_of("main", "plugin:evil|run"), "Command plugin:evil|run not allowed by ACL");

    // Not an app page: refused before any command runs.
    bool ok = true;
    json value;
    qb::Invocation inv;
    inv.cmd = "plugin:app|version";
    inv.label = "main";
    bridge.invoke(inv, false, [&](bool o, const json& v) {
        ok = o;
        value = v;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "Command plugin:app|version not allowed by ACL");
}

TEST_F(BridgeTest, PageMessagesNeedTheNonceAndAnswerTheirCallbacks) {
    EXPECT_FALSE(bridge.handle_message("main", true, R"({"cmd":"plugin:app|version","callback":1,"error":2})"));
    EXPECT_FALSE(
        bridge.handle_message("main", true, R"({"nonce":"wrong","cmd":"plugin:app|version","callback":1,"error":2})"));
    EXPECT_FALSE(bridge.handle_message("main", true, "not json"));
    EXPECT_TRUE(windows.deliveries.empty());

    EXPECT_TRUE(bridge.handle_message("main", true,
                                      R"({"nonce":"nonce-1","cmd":"plugin:app|version","callback":11,"error":12})"));
    ASSERT_EQ(windows.deliveries.size(), 1u);
    EXPECT_EQ(windows.deliveries[0].id, 11);
    EXPECT_EQ(windows.deliveries[0].value, qb::config::kVersion);

    EXPECT_TRUE(bridge.handle_message(
        "main", true,
        R"({"nonce":"nonce-1","cmd":"plugin:window|show","args":{"label":"nope"},"callback":3,"error":4})"));
    EXPECT_EQ(windows.deliveries.back().id, 4);
    EXPECT_EQ(windows.deliveries.back().value, "window not found: nope");

    // A wrong argument type rejects the call instead of failing the host.
    EXPECT_TRUE(bridge.handle_message(
        "main", true,
        R"({"nonce":"nonce-1","cmd":"plugin:event|listen","args":{"event":"x","handler":"no"},"callback":5,"error":6})"));
    EXPECT_EQ(windows.deliveries.back().id, 6);
}

TEST_F(BridgeTest, EventsReachEveryListeningWindow) {
    windows.open = {"main", "timer", "companion"};
    auto id_main = call("main", "plugin:event|listen",
                        {{"event", "tables-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 100}});
    auto id_comp = call("companion", "plugin:event|listen", {{"event", "tables-changed"}, {"handler", 200}});
    call("timer", "plugin:event|listen", {{"event", "live-session-update"}, {"handler", 300}});
    ASSERT_TRUE(id_main.ok);
    ASSERT_TRUE(id_comp.ok);
    std::vector<json> host_seen;
    bridge.events().listen_host("tables-changed", [&](const json& p) { host_seen.push_back(p); });

    windows.deliveries.clear();
    const json payload = {{"from", "w-1"}, {"tables", {"sessions"}}, {"text", "quote\" </script> \u2028"}};
    ASSERT_TRUE(call("companion", "plugin:event|emit", {{"event", "tables-changed"}, {"payload", payload}}).ok);
    // Two listener deliveries plus the emit's own reply.
    std::vector<Delivery> events;
    for (auto& d : windows.deliveries)
        if (d.value.is_object()) events.push_back(d);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(events[0].id, 100);
    EXPECT_EQ(events[0].value, json({{"event", "tables-changed"}, {"id", id_main.value}, {"payload", payload}}));
    EXPECT_EQ(events[1].label, "companion");
    EXPECT_EQ(host_seen, std::vector<json>{payload});

    ASSERT_TRUE(call("main", "plugin:event|unlisten", {{"event", "tables-changed"}, {"eventId", id_main.value}}).ok);
    windows.deliveries.clear();
    call("main", "plugin:event|emit", {{"event", "tables-changed"}, {"payload", nullptr}});
    events.clear();
    for (auto& d : windows.deliveries)
        if (d.value.is_object()) events.push_back(d);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "companion");

    // A closed window's listeners go with it.
    bridge.window_closed("companion");
    EXPECT_EQ(bridge.events().listener_count("companion"), 0u);

    for (const char* bad : {"", "has space", "semi;colon", "dot.ted", "ünï"}) {
        EXPECT_EQ(error_of("main", "plugin:event|emit", {{"event", bad}}), "invalid event name: " + std::string(bad));
        EXPECT_EQ(error_of("main", "plugin:event|listen", {{"event", bad}, {"handler", 1}}),
                  "invalid event name: " + std::string(bad));
    }
}

TEST_F(BridgeTest, WindowsAreCreatedOnlyForAppPagesAndMainHidesOnClose) {
    json options = {{"label", "companion"}, {"url", "/companion"}, {"title", "Player Notes"}, {"width", 380},
                    {"height", 620},        {"minWidth", 300},     {"minHeight", 360},        {"resizable", true},
                    {"alwaysOnTop", true},  {"skipTaskbar", false}};
    ASSERT_TRUE(call("main", "plugin:webview|create_webview_window", {{"options", options}}).ok);
    ASSERT_EQ(windows.created.size(), 1u);
    const auto& w = windows.created[0];
    EXPECT_EQ(w.url, "/companion");
    EXPECT_EQ(w.width, 380);
    EXPECT_EQ(w.min_height, 360);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_EQ(call("main", "plugin:window|get_all_windows").value, json({"main", "companion"}));
    EXPECT_EQ(error_of("main", "plugin:webview|create_webview_window", {{"options", options}}),
              "a window with the label companion already exists");

    struct Bad {
        const char* label;
        const char* url;
        const char* error;
    };
    const Bad bad[] = {
        {"timer", "https://evil.example/", "window URL must be an app page: https://evil.example/"},
        {"timer", "//evil.example/x", "window URL must be an app page: //evil.example/x"},
        {"timer", "file:///etc/passwd", "window URL must be an app page: file:///etc/passwd"},
        {"timer", "javascript:alert(1)", "window URL must be an app page: javascript:alert(1)"},
        {"bad label", "/timer", "invalid window label: bad label"},
        {"", "/timer", "invalid window label: "},
    };
    for (const auto& b : bad) {
        json o = {{"label", b.label}, {"url", b.url}};
        EXPECT_EQ(error_of("main", "plugin:webview|create_webview_window", {{"options", o}}), b.error);
    }
    EXPECT_EQ(qb::app_relative_url("timer"), "/timer");
    EXPECT_EQ(qb::app_relative_url("/timer?x=a:b"), "/timer?x=a:b");

    ASSERT_TRUE(call("companion", "plugin:window|close", {{"label", "main"}}).ok);
    EXPECT_FALSE(windows.visible["main"]);
    EXPECT_TRUE(windows.has("main"));
    ASSERT_TRUE(call("companion", "plugin:window|close").ok);  // its own window
    EXPECT_FALSE(windows.has("companion"));
    EXPECT_EQ(error_of("main", "plugin:window|set_focus", {{"label", "companion"}}), "window not found: companion");
}

TEST_F(BridgeTest, StoreIsSharedByEveryWindow) {
    json load = {{"path", "supabase-auth.json"}, {"options", {{"autoSave", true}, {"defaults", json::object()}}}};
    auto a = call("main", "plugin:store|load", load);
    auto b = call("timer", "plugin:store|load", load);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, b.value);
    ASSERT_TRUE(call("main", "plugin:store|set", {{"rid", a.value}, {"key", "session"}, {"value", {{"t", 1}}}}).ok);
    EXPECT_EQ(call("timer", "plugin:store|get", {{"rid", b.value}, {"key", "session"}}).value,
              json({{"exists", true}, {"value", {{"t", 1}}}}));
    EXPECT_EQ(call("timer", "plugin:store|get", {{"rid", b.value}, {"key", "none"}}).value,
              json({{"exists", false}, {"value", nullptr}}));
    EXPECT_TRUE(fs::exists(tmp.path() / "data" / "supabase-auth.json"));
    EXPECT_EQ(call("timer", "plugin:store|delete", {{"rid", b.value}, {"key", "session"}}).value, true);
    EXPECT_EQ(call("timer", "plugin:store|delete", {{"rid", b.value}, {"key", "session"}}).value, false);

    // Closing the shared handle from one window leaves it working for the others.
    ASSERT_TRUE(call("timer", "plugin:resources|close", {{"rid", b.value}}).ok);
    EXPECT_TRUE(call("main", "plugin:store|get", {{"rid", a.value}, {"key", "x"}}).ok);

    EXPECT_EQ(error_of("main", "plugin:store|get", {{"rid", 999}, {"key", "x"}}), "unknown store id 999");
    EXPECT_EQ(error_of("main", "plugin:store|load", {{"path", "../../.bashrc"}}), "invalid store path: ../../.bashrc");
    EXPECT_EQ(error_of("main", "plugin:store|load", {{"path", "/etc/passwd"}}), "invalid store path: /etc/passwd");
}

TEST_F(BridgeTest, FileWritesFollowTheScopeAndTheSaveDialog) {
    auto write = [&](const std::string& path, const std::string& bytes) {
        std::string encoded;
        for (unsigned char c : path) {
            if (c == ' ' || c == '%') {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                encoded += buf;
            } else {
                encoded += static_cast<char>(c);
            }
        }
        return call("main", "plugin:fs|write_file", json::object(), bytes, {{"path", encoded}, {"options", "{}"}});
    };
    const std::string in_downloads = (downloads / "sessions 2025.csv").string();
    ASSERT_TRUE(write(in_downloads, "a,b\n1,2\n").ok);
    std::ifstream in(in_downloads);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "a,b\n1,2\n");

    const std::string elsewhere = (tmp.path() / "chosen.xlsx").string();
    auto refused = write(elsewhere, "x");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "forbidden path: " + elsewhere);
    EXPECT_FALSE(fs::exists(elsewhere));

    // Picking the file in the save dialog allows that file and no other.
    dialog.answer = elsewhere;
    auto picked =
        call("main", "plugin:dialog|save",
             {{"options",
               {{"defaultPath", "sessions.xlsx"}, {"filters", {{{"name", "Excel"}, {"extensions", {"xlsx"}}}}}}}});
    EXPECT_EQ(picked.value, elsewhere);
    EXPECT_EQ(dialog.last.filters.at(0).name, "Excel");
    EXPECT_TRUE(write(elsewhere, "x").ok);
    EXPECT_FALSE(write((tmp.path() / "other.xlsx").string(), "x").ok);

    dialog.answer.reset();
    EXPECT_EQ(call("main", "plugin:dialog|save", {{"options", json::object()}}).value, nullptr);

    // A link planted in Downloads is not followed.
    fs::create_symlink(tmp.path() / "target.txt", downloads / "planted.csv");
    auto planted = write((downloads / "planted.csv").string(), "x");
    EXPECT_FALSE(planted.ok);
    EXPECT_FALSE(fs::exists(tmp.path() / "target.txt"));

    auto missing = call("main", "plugin:fs|write_file", json::object(), std::string("x"));
    EXPECT_EQ(missing.value, "missing path header");
}

TEST_F(BridgeTest, OpenerAndShellHandOnlyAllowedAddressesToTheLauncher) {
    EXPECT_TRUE(call("main", "plugin:opener|open_url", {{"url", "https://example.com/a b"}}).ok);
    EXPECT_TRUE(call("main", "plugin:opener|open_url", {{"url", "mailto:x@y.z"}, {"with", nullptr}}).ok);
    EXPECT_EQ(error_of("main", "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
              "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(error_of("main", "plugin:opener|open_url", {{"url", "https://example.com"}, {"with", "xterm"}}),
              "Not allowed to open with a named program");
    EXPECT_TRUE(call("main", "plugin:shell|open", {{"path", "https://example.com/x"}}).ok);
    EXPECT_EQ(error_of("main", "plugin:shell|open", {{"path", "/usr/bin/xterm"}}),
              "Not allowed to open path /usr/bin/xterm");
    EXPECT_EQ(launcher.opened,
              (std::vector<std::string>{"https://example.com/a b", "mailto:x@y.z", "https://example.com/x"}));
}

TEST_F(BridgeTest, AppQueriesDeepLinksAndProcess) {
    EXPECT_EQ(call("timer", "plugin:app|version").value, qb::config::kVersion);
    EXPECT_EQ(call("timer", "plugin:app|name").value, "Quillarbent");
    EXPECT_EQ(call("timer", "plugin:app|identifier").value, "com.quillarbent.app");
    EXPECT_EQ(call("main", "plugin:deep-link|get_current").value, nullptr);
    // The shipped program has no inspector: the toggle answers and does nothing.
    EXPECT_TRUE(call("main", "plugin:webview|internal_toggle_devtools").ok);
    EXPECT_TRUE(windows.inspected.empty());
    services.dev_tools = true;
    EXPECT_TRUE(call("timer", "plugin:webview|internal_toggle_devtools").ok);
    EXPECT_EQ(windows.inspected, std::vector<std::string>{"timer"});
    deep_links.apply_args({"/bin/q", "quillarbent://auth?code=abc"});
    EXPECT_EQ(call("main", "plugin:deep-link|get_current").value, json({"quillarbent://auth?code=abc"}));

    EXPECT_TRUE(call("main", "plugin:process|exit", {{"code", 3}}).ok);
    EXPECT_EQ(process.exited, 3);
    // A restart that works never answers (the process is replaced); one that
    // cannot start the program fails the call with the reason.
    EXPECT_EQ(call("main", "plugin:process|restart").value, "no answer");
    process.restart_error = "failed to restart: No such file or directory";
    EXPECT_EQ(error_of("main", "plugin:process|restart"), "failed to restart: No such file or directory");
    EXPECT_EQ(process.restarts, 2);
}

TEST(PageConsole, LinesNameTheWindowAndHideTokens) {
    const std::string jwt =
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
    struct Case {
        std::string text, line;
    };
    const Case cases[] = {
        {"Deep link: failed to parse URL: bad", "quillarbent: page main error: Deep link: failed to parse URL: bad"},
        {"token " + jwt + " refused", "quillarbent: page main error: token [redacted] refused"},
        {"key sb_publishable_AbCdEf0123456789AbCdEf0123456789x", "quillarbent: page main error: key [redacted]"},
        {"at qb-app://localhost/assets/index-BdX3kLq9aBcDeFgHiJkLmNoP.js:12:5",
         "quillarbent: page main error: at qb-app://localhost/assets/index-BdX3kLq9aBcDeFgHiJkLmNoP.js:12:5"},
        {"two\nlines", "quillarbent: page main error: two lines"},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::page_console_line("main", "error", c.text), c.line) << c.text;
    const std::string line = qb::page_console_line("timer", "warn", std::string(5000, 'x') + " end");
    EXPECT_EQ(line.substr(0, 29), "quillarbent: page timer warn:");
    EXPECT_EQ(line.substr(line.size() - 6), " [...]");
    EXPECT_LT(line.size(), qb::kMaxConsoleText + 60);
}

TEST_F(BridgeTest, ChannelsAndWindowResources) {
    struct Handle : qb::Resource {};
    int calls = 0;
    bridge.commands().add("plugin:updater|download_and_install", [&](const qb::Invocation& inv, qb::Reply r) {
        ++calls;
        auto ch = inv.channel("onEvent");
        ASSERT_TRUE(ch.has_value());
        ch->send({{"event", "Started"}, {"data", {{"contentLength", 10}}}});
        ch->send({{"event", "Finished"}});
        r.resolve();
        r.reject("ignored: a call is answered once");
    });
    windows.deliveries.clear();
    auto res = call("main", "plugin:updater|download_and_install", {{"rid", 1}, {"onEvent", {{"__channel__", 77}}}});
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(windows.deliveries.size(), 2u);
    EXPECT_EQ(windows.deliveries[0].id, 77);
    EXPECT_EQ(windows.deliveries[0].value["event"], "Started");
    EXPECT_EQ(windows.deliveries[1].value["event"], "Finished");

    auto rid = bridge.resources().add(std::make_shared<Handle>(), "timer");
    EXPECT_EQ(error_of("main", "plugin:resources|close", {{"rid", rid}}), "unknown resource id " + std::to_string(rid));
    EXPECT_NE(bridge.resources().get<Handle>(rid), nullptr);
    bridge.window_closed("timer");
    EXPECT_EQ(bridge.resources().get<Handle>(rid), nullptr);
}

}  // namespace
