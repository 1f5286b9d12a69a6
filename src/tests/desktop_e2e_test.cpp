// End-to-end tests of the tray, the window rules, the single instance and the
// deep links: each test runs the program's real start-up (over a small test
// page) as a child process with its own home, data, config and runtime
// folders, and drives it through the test program's standard input. Needs a
// display and a session bus (scripts/suites/50-desktop.sh provides both).
#include "tests/support/files.h"

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kTooltip = "Quillarbent \u2014 Bankroll Tracker";

using qb::test::Sandbox;
using qb::test::slurp;
using qb::test::wait_for;

// A run of the host program; answers come back on its standard output.
class Host {
  public:
    Host(const Sandbox& box, const fs::path& exe, const std::vector<std::string>& args) {
        std::vector<std::string> argv_s{exe.string()};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        gchar** envp = g_get_environ();
        for (const auto& [k, v] : box.env()) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
        GError* error = nullptr;
        started_ = g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                            &pid_, &in_, &out_, &err_, &error);
        if (started_) ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
        g_strfreev(envp);
        if (!started_) ADD_FAILURE() << "cannot start " << exe << ": " << (error ? error->message : "");
        g_clear_error(&error);
    }
    ~Host() {
        if (started_ && !status_) {
            ::kill(pid_, SIGKILL);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // What the program wrote to its standard error so far.
    const std::string& errors() {
        drain_errors();
        return err_buf_;
    }

    // Waits for the host's "ready" line (set-up done, main loop about to run).
    bool ready(int seconds = 60) {
        auto line = read_line("@ready", seconds);
        if (line) ready_at_ = Clock::now();
        return line.has_value();
    }
    Clock::time_point ready_at() const { return ready_at_; }

    json request(const std::string& text, int seconds = 60) {
        const std::string id = std::to_string(next_id_++);
        const std::string line = id + " " + text + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return json{{"error", "write failed"}};
        auto reply = read_line("@" + id + " ", seconds);
        if (!reply) return json{{"error", "no answer to " + text}};
        return json::parse(reply->substr(id.size() + 2), nullptr, false);
    }

    // Runs the body of an async function in a window's page; its value.
    json js(const std::string& label, const std::string& body) {
        json r = request("js " + label + " " + json(body).dump());
        EXPECT_EQ(r.value("ok", false), true) << r.dump();
        return r.value("value", json());
    }
    json invoke(const std::string& label, const std::string& cmd, const json& args = json::object()) {
        return js(label, "return await window.__QB_HOST__.invoke(" + json(cmd).dump() + ", " + args.dump() + ");");
    }
    bool page_listening(const std::string& label = "main") {
        return wait_for([&] {
            return request("js " + label + " " + json("return window.__listening === true;").dump())
                       .value("value", json()) == true;
        });
    }
    json page_events(const std::string& label = "main") { return js(label, "return window.__events;"); }
    json state() { return request("state"); }
    bool visible(const std::string& label) {
        json w = state()["windows"];
        return w.contains(label) && w[label] == true;
    }

    // The exit status once the process has ended; nothing after `seconds`.
    std::optional<int> wait_exit(int seconds = 60) {
        wait_for(
            [&] {
                int st = 0;
                if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
                return status_.has_value();
            },
            seconds);
        if (!status_) return std::nullopt;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }

  private:
    std::optional<std::string> read_line(const std::string& prefix, int seconds) {
        auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (true) {
            for (auto nl = buf_.find('\n'); nl != std::string::npos; nl = buf_.find('\n')) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(p, 2, static_cast<int>(left)) <= 0) continue;
            drain_errors();
            if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            ssize_t n = ::read(out_, chunk, sizeof(chunk));
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Standard error is read whenever it has something, so a talkative
    // program never blocks on a full pipe.
    void drain_errors() {
        char chunk[4096];
        for (ssize_t n; err_ >= 0 && (n = ::read(err_, chunk, sizeof(chunk))) > 0;)
            err_buf_.append(chunk, static_cast<size_t>(n));
    }

    bool started_ = false;
    GPid pid_ = 0;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string err_buf_;
    std::string buf_;
    int next_id_ = 1;
    std::optional<int> status_;
    Clock::time_point ready_at_{};
};

fs::path host_exe() {
    return QB_E2E_HOST;
}

// The host's record of one kind of event it emitted.
json emitted(Host& h, const std::string& event) {
    json out = json::array();
    const json all = h.state()["emitted"];
    for (const auto& e : all)
        if (e["event"] == event) out.push_back(e);
    return out;
}

json page_got(Host& h, const std::string& event) {
    json out = json::array();
    for (const auto& e : h.page_events())
        if (e["event"] == event) out.push_back(e["payload"]);
    return out;
}

// Lets the start-up delivery's delay pass (for checking that nothing came).
void let_startup_delay_pass(const Host& h) {
    std::this_thread::sleep_until(h.ready_at() + std::chrono::milliseconds(3000));
}

TEST(DesktopE2E, StartUrlIsDeliveredAfterStartAndKeptForGetCurrent) {
    Sandbox box;
    Host h(box, host_exe(), {"quillarbent://auth?code=abc"});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    // Read at once by the page, before the delayed delivery.
    EXPECT_EQ(h.invoke("main", "plugin:deep-link|get_current"), json({"quillarbent://auth?code=abc"}));

    json sent;
    ASSERT_TRUE(wait_for([&] { return !(sent = emitted(h, "deep-link-received")).empty(); }, 30));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["payload"], json({"quillarbent://auth?code=abc"}));
    // A page that listened before the delivery (it registers this listener
    // first) has the URL. One that started later missed it, as designed: it
    // reads get_current instead.
    if (sent[0]["mainListeners"].get<int>() > 0) {
        json got;
        ASSERT_TRUE(wait_for([&] { return !(got = page_got(h, "deep-link-received")).empty(); }, 10));
        EXPECT_EQ(got, json({json({"quillarbent://auth?code=abc"})}));
    } else {
        std::printf("note: the page was not listening yet when the start-up URL went out\n");
    }
    EXPECT_EQ(h.invoke("main", "plugin:deep-link|get_current"), json({"quillarbent://auth?code=abc"}));
    EXPECT_TRUE(h.visible("main"));

    // The tray as built by the setup hook.
    json tray = h.state()["tray"];
    EXPECT_EQ(tray["tooltip"], kTooltip);
    EXPECT_EQ(tray["visible"], true);
    EXPECT_EQ(tray["menu"],
              json({"Open Quillarbent", "Capture Snapshot Now", "Player Notes Companion", nullptr, "Quit"}));
}

TEST(DesktopE2E, StartWithoutUrlFromAnOddPathRegistersTheSchemeAndDeliversNothing) {
    Sandbox box;
    // An executable path with a blank and a dollar sign, as a user may have.
    const fs::path dir = box.root() / "my apps $HOME";
    fs::create_directories(dir);
    const fs::path exe = dir / "quillarbent";
    fs::copy_file(host_exe(), exe);
    // A list the user already has: other lines stay, an old handler is replaced.
    {
        std::ofstream m(box.config_home() / "mimeapps.list");
        m << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
             "text/html=browser.desktop\nx-scheme-handler/quillarbent=old.desktop\n";
    }

    Host h(box, exe, {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    let_startup_delay_pass(h);
    EXPECT_EQ(emitted(h, "deep-link-received"), json::array());
    EXPECT_EQ(page_got(h, "deep-link-received"), json::array());
    EXPECT_EQ(h.invoke("main", "plugin:deep-link|get_current"), nullptr);

    const fs::path entry = box.data_home() / "applications" / "com.quillarbent.app.desktop";
    const std::string text = slurp(entry);
    EXPECT_NE(text.find("Exec=\"" + box.root().string() + "/my apps \\\\$HOME/quillarbent\" %u\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/quillarbent;\n"), std::string::npos) << text;
    // The entry names the app's icon, which is installed in the user's icon theme.
    EXPECT_NE(text.find("\nIcon=com.quillarbent.app\n"), std::string::npos) << text;
    for (const char* size : {"32x32", "128x128", "256x256"}) {
        const fs::path icon = box.data_home() / "icons" / "hicolor" / size / "apps" / "com.quillarbent.app.png";
        EXPECT_EQ(slurp(icon).substr(0, 8), "\x89PNG\r\n\x1a\n") << icon;
    }
    const std::string mime = slurp(box.config_home() / "mimeapps.list");
    EXPECT_EQ(mime,
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "text/html=browser.desktop\nx-scheme-handler/quillarbent=com.quillarbent.app.desktop\n");

    // Opening a link through the entry, as the desktop does, starts exactly
    // this program, which hands the link to the running instance.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr);
    GAppLaunchContext* ctx = g_app_launch_context_new();
    for (const auto& [k, v] : box.env()) g_app_launch_context_setenv(ctx, k.c_str(), v.c_str());
    GList* uris = g_list_append(nullptr, const_cast<char*>("quillarbent://auth?code=from-link"));
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), uris, ctx, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_list_free(uris);
    g_object_unref(ctx);
    g_object_unref(info);
    json sent;
    ASSERT_TRUE(wait_for([&] { return !(sent = emitted(h, "deep-link-received")).empty(); }, 30));
    EXPECT_EQ(sent[0]["payload"], json({"quillarbent://auth?code=from-link"}));
}

TEST(DesktopE2E, LaterLaunchesHandOverAndShowTheHiddenMainWindow) {
    Sandbox box;
    Host first(box, host_exe(), {});
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(first.page_listening());

    struct Case {
        std::vector<std::string> args;
        json delivered;  // null: nothing
    };
    const Case cases[] = {
        {{"QUILLARBENT://auth?code=x"}, json({"quillarbent://auth?code=x"})},
        {{}, nullptr},
        {{"quillarbent://auth?code=y", "--extra"}, nullptr},
        {{"https://example.com/auth?code=z"}, nullptr},
        {{"not a url"}, nullptr},
    };
    size_t expected_count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.args).dump());
        ASSERT_EQ(first.request("close main"), true);
        ASSERT_TRUE(wait_for([&] { return !first.visible("main"); }));

        Host later(box, host_exe(), c.args);
        EXPECT_EQ(later.wait_exit(30), 0);
        ASSERT_TRUE(wait_for([&] { return first.visible("main"); }, 30));
        // The URL goes out before `main` is shown, in the same step.
        json sent = emitted(first, "deep-link-received");
        if (!c.delivered.is_null()) ++expected_count;
        ASSERT_EQ(sent.size(), expected_count);
        if (!c.delivered.is_null()) {
            EXPECT_EQ(sent.back()["payload"], c.delivered);
            ASSERT_TRUE(wait_for([&] { return page_got(first, "deep-link-received").size() == expected_count; }, 10));
            EXPECT_EQ(page_got(first, "deep-link-received").back(), c.delivered);
        }
    }
    // Only the matching launch replaced the current list.
    EXPECT_EQ(first.invoke("main", "plugin:deep-link|get_current"), json({"quillarbent://auth?code=x"}));
    EXPECT_EQ(first.state()["windows"], json({{"main", true}}));
}

TEST(DesktopE2E, TrayEntriesAndTheCloseRule) {
    Sandbox box;
    Host h(box, host_exe(), {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    h.js("main", "window.__mark = 'kept'; return null;");

    // The close button hides `main`; its page lives on.
    ASSERT_EQ(h.request("close main"), true);
    ASSERT_TRUE(wait_for([&] { return !h.visible("main"); }));

    // Companion entry: the hidden page hears it, `main` stays hidden.
    ASSERT_EQ(h.request("menu Player Notes Companion"), true);
    ASSERT_TRUE(wait_for([&] { return page_got(h, "open-companion").size() == 1; }, 10));
    EXPECT_EQ(page_got(h, "open-companion"), json({nullptr}));
    EXPECT_FALSE(h.visible("main"));

    // Capture entry: the event, then `main` is shown.
    ASSERT_EQ(h.request("menu Capture Snapshot Now"), true);
    EXPECT_TRUE(h.visible("main"));
    ASSERT_TRUE(wait_for([&] { return page_got(h, "capture-snapshot").size() == 1; }, 10));
    EXPECT_EQ(page_got(h, "capture-snapshot"), json({nullptr}));

    // Open entry.
    ASSERT_EQ(h.request("close main"), true);
    ASSERT_TRUE(wait_for([&] { return !h.visible("main"); }));
    ASSERT_EQ(h.request("menu Open Quillarbent"), true);
    EXPECT_TRUE(h.visible("main"));
    EXPECT_EQ(h.js("main", "return window.__mark;"), "kept");

    // Nothing else was raised.
    EXPECT_EQ(page_got(h, "deep-link-received"), json::array());
    EXPECT_EQ(page_got(h, "open-companion").size(), 1u);
    EXPECT_EQ(page_got(h, "capture-snapshot").size(), 1u);
}

const json kTimer = {{"label", "timer"},    {"url", "/timer"},     {"title", "Session Timer"}, {"width", 320},
                     {"height", 250},       {"minWidth", 220},     {"minHeight", 160},         {"resizable", true},
                     {"alwaysOnTop", true}, {"skipTaskbar", false}};

TEST(DesktopE2E, QuitFromTheTrayWithATimerWindowOpenKeepsTheStore) {
    Sandbox box;
    Host h(box, host_exe(), {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    json companion = kTimer;
    companion["label"] = "companion";
    companion["url"] = "/companion";
    ASSERT_EQ(h.invoke("main", "plugin:webview|create_webview_window", {{"options", kTimer}}), nullptr);
    ASSERT_EQ(h.invoke("main", "plugin:webview|create_webview_window", {{"options", companion}}), nullptr);
    ASSERT_TRUE(h.page_listening("timer"));

    // Other windows close for real.
    ASSERT_EQ(h.request("close companion"), true);
    ASSERT_TRUE(wait_for([&] { return !h.state()["windows"].contains("companion"); }));

    json rid =
        h.invoke("timer", "plugin:store|load",
                 {{"path", "supabase-auth.json"}, {"options", {{"autoSave", true}, {"defaults", json::object()}}}});
    ASSERT_TRUE(rid.is_number_integer()) << rid;
    const json session = {{"access_token", "a-1"}, {"refresh_token", "r-1"}};
    ASSERT_EQ(h.invoke("timer", "plugin:store|set", {{"rid", rid}, {"key", "session"}, {"value", session}}), nullptr);
    EXPECT_EQ(h.state()["windows"], json({{"main", true}, {"timer", true}}));

    // With `main` hidden the program keeps running; Quit ends it all the same.
    ASSERT_EQ(h.request("close main"), true);
    ASSERT_TRUE(wait_for([&] { return !h.visible("main"); }));
    EXPECT_EQ(h.state()["windows"], json({{"main", false}, {"timer", true}}));
    ASSERT_EQ(h.request("menu Quit"), true);
    EXPECT_EQ(h.wait_exit(30), 0);
    json stored = json::parse(slurp(box.app_data() / "supabase-auth.json"), nullptr, false);
    EXPECT_EQ(stored, json({{"session", session}}));
    // The instance was given up: the next start is a first start again.
    Host next(box, host_exe(), {});
    ASSERT_TRUE(next.ready());
    ASSERT_EQ(next.request("menu Quit"), true);
    EXPECT_EQ(next.wait_exit(30), 0);
}

TEST(DesktopE2E, RestartKeepsTheSingleInstance) {
    Sandbox box;
    Host h(box, host_exe(), {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    // (Later, so that the request is answered before the process is replaced.)
    h.js("main", "setTimeout(() => window.__QB_HOST__.invoke('plugin:process|restart'), 100); return null;");
    // The same process, replaced: set-up runs again and it is still the instance.
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    Host later(box, host_exe(), {"quillarbent://auth?code=after-restart"});
    EXPECT_EQ(later.wait_exit(30), 0);
    json sent;
    ASSERT_TRUE(wait_for([&] { return !(sent = emitted(h, "deep-link-received")).empty(); }, 30));
    EXPECT_EQ(sent[0]["payload"], json({"quillarbent://auth?code=after-restart"}));
}

TEST(DesktopE2E, ARestartThatCannotStartTheProgramKeepsEverythingAndSaysWhy) {
    Sandbox box;
    // The program runs from a file that is gone by the time of the restart.
    const fs::path exe = box.root() / "quillarbent";
    fs::copy_file(host_exe(), exe);
    Host h(box, exe, {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    ASSERT_TRUE(h.invoke("main", "plugin:webview|create_webview_window",
                         {{"options", {{"label", "timer"}, {"url", "/"}, {"title", "Session Timer"}}}}) == nullptr);
    fs::remove(exe);
    json r = h.js("main",
                  "try { await window.__QB_HOST__.invoke('plugin:process|restart'); return 'resolved'; }"
                  " catch (e) { return String(e.message); }");
    ASSERT_TRUE(r.is_string()) << r;
    EXPECT_EQ(r.get<std::string>().rfind("failed to restart: ", 0), 0u) << r;
    EXPECT_NE(r.get<std::string>().find(exe.string()), std::string::npos) << r;

    // Its windows and its single-instance claim are still there: a later
    // launch hands its link over to it and shows main.
    EXPECT_EQ(h.state()["windows"], json({{"main", true}, {"timer", true}}));
    Host later(box, host_exe(), {"quillarbent://auth?code=still-here"});
    EXPECT_EQ(later.wait_exit(30), 0);
    json sent;
    ASSERT_TRUE(wait_for([&] { return !(sent = emitted(h, "deep-link-received")).empty(); }, 30));
    EXPECT_EQ(sent[0]["payload"], json({"quillarbent://auth?code=still-here"}));
    EXPECT_EQ(h.invoke("main", "plugin:app|name"), "Quillarbent");
}

TEST(DesktopE2E, MainHasTheWindowIconAndPageErrorsReachStandardError) {
    Sandbox box;
    Host h(box, host_exe(), {});
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.page_listening());
    EXPECT_EQ(h.state()["icons"]["main"], true);

    h.js("main",
         "console.error('export failed:', new TypeError('bad cell'), {secret: 'value-1'});"
         "console.warn('token "
         "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U');"
         "console.log('not passed on'); return null;");
    ASSERT_TRUE(wait_for([&] { return h.errors().find("page main warn:") != std::string::npos; }, 30)) << h.errors();
    const std::string& err = h.errors();
    EXPECT_NE(err.find("quillarbent: page main error: export failed: TypeError: bad cell [Object]"), std::string::npos)
        << err;
    EXPECT_NE(err.find("quillarbent: page main warn: token [redacted]"), std::string::npos) << err;
    for (const char* hidden : {"value-1", "eyJhbGci", "not passed on"})
        EXPECT_EQ(err.find(hidden), std::string::npos) << hidden;
}

bool on_path(const char* program) {
    gchar* found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

TEST(DesktopE2E, TrayIconSitsInASystemTray) {
    if (!on_path("trayer")) GTEST_SKIP() << "no system tray: install the trayer package";
    if (!on_path("import") || !on_path("convert"))
        GTEST_SKIP() << "no screenshot tool: install the imagemagick package";
    Sandbox box;
    gchar* argv[] = {
        const_cast<gchar*>("trayer"),        const_cast<gchar*>("--edge"),   const_cast<gchar*>("top"),
        const_cast<gchar*>("--align"),       const_cast<gchar*>("right"),    const_cast<gchar*>("--widthtype"),
        const_cast<gchar*>("request"),       const_cast<gchar*>("--height"), const_cast<gchar*>("40"),
        const_cast<gchar*>("--transparent"), const_cast<gchar*>("false"),    nullptr};
    GPid tray_pid = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                              nullptr, &tray_pid, &error))
        << (error ? error->message : "");
    struct Reap {
        GPid pid;
        ~Reap() {
            ::kill(pid, SIGTERM);
            int st = 0;
            ::waitpid(pid, &st, 0);
        }
    } reap{tray_pid};

    Host h(box, host_exe(), {});
    ASSERT_TRUE(h.ready());
    json tray;
    ASSERT_TRUE(wait_for([&] { return (tray = h.state()["tray"])["embedded"] == true; }, 30)) << tray.dump();
    EXPECT_EQ(tray["tooltip"], kTooltip);
    ASSERT_TRUE(h.page_listening());

    ASSERT_EQ(h.request("close main"), true);
    ASSERT_TRUE(wait_for([&] { return !h.visible("main"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the tray repaint for the picture

    fs::create_directories(QB_TEST_ARTIFACTS);
    const fs::path shot = fs::path(QB_TEST_ARTIFACTS) / "desktop-tray.png";
    const json area = tray["area"];
    const std::string crop = std::to_string(area[2].get<int>() + 80) + "x" + std::to_string(area[3].get<int>() + 40) +
                             "+" + std::to_string(std::max(0, area[0].get<int>() - 40)) + "+" +
                             std::to_string(std::max(0, area[1].get<int>() - 20));
    const fs::path zoom = fs::path(QB_TEST_ARTIFACTS) / "desktop-tray-icon.png";
    for (const std::string& cmd : {"import -window root " + shot.string(),
                                   "import -window root -crop " + crop + " -resize 400% " + zoom.string()}) {
        gint status = -1;
        ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr)) << cmd;
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << cmd;
    }
    // The icon's violet shows where the tray put the icon (the screen around it is black).
    const std::string where = std::to_string(area[2].get<int>()) + "x" + std::to_string(area[3].get<int>()) + "+" +
                              std::to_string(area[0].get<int>()) + "+" + std::to_string(area[1].get<int>());
    const std::string measure =
        "convert " + shot.string() + " -crop " + where + " +repage -format %[fx:mean.b-mean.r] info:";
    gchar* out = nullptr;
    gint status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(measure.c_str(), &out, nullptr, &status, nullptr)) << measure;
    const double bluer = std::atof(out ? out : "0");
    g_free(out);
    EXPECT_GT(bluer, 0.1) << "no icon where the tray says it is; see " << shot;

    // The left button shows `main`; the right button shows the menu and
    // leaves `main` as it is.
    ASSERT_EQ(h.request("click 1"), true);
    EXPECT_TRUE(wait_for([&] { return h.visible("main"); }, 10));
    ASSERT_EQ(h.request("close main"), true);
    ASSERT_TRUE(wait_for([&] { return !h.visible("main"); }));
    ASSERT_EQ(h.request("click 3"), true);
    EXPECT_TRUE(wait_for([&] { return h.state()["tray"]["menuShown"] == true; }, 10));
    EXPECT_FALSE(h.visible("main"));
    // The menu opens at the icon (here below it), not wherever the pointer is.
    const json menu = h.state()["tray"]["menuArea"];
    ASSERT_TRUE(menu.is_array()) << menu;
    const int icon_left = area[0], icon_right = area[0].get<int>() + area[2].get<int>();
    const int icon_bottom = area[1].get<int>() + area[3].get<int>();
    EXPECT_LE(menu[0].get<int>(), icon_right) << menu << " icon " << area;
    EXPECT_GE(menu[0].get<int>() + menu[2].get<int>(), icon_left) << menu << " icon " << area;
    EXPECT_LE(std::abs(menu[1].get<int>() - icon_bottom), 8) << menu << " icon " << area;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the menu paint for the picture
    const std::string menu_shot =
        "import -window root -crop 480x240+1440+0 " + (fs::path(QB_TEST_ARTIFACTS) / "desktop-tray-menu.png").string();
    ASSERT_TRUE(g_spawn_command_line_sync(menu_shot.c_str(), nullptr, nullptr, &status, nullptr)) << menu_shot;
    ASSERT_EQ(h.request("menu Quit"), true);
    EXPECT_EQ(h.wait_exit(30), 0);
}

}  // namespace
