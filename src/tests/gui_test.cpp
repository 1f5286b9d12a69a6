// Desktop tests: the real host (GTK window, WebKitGTK web views, app scheme,
// bridge) with a small test page embedded in this test binary. Needs a
// display and a session bus (scripts/suites/50-desktop.sh provides both).
#include "gtk/host.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"
#include "tests/support/webview.h"

#include "app_config.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Defined in another source file and resolved at link time. Desktop gives its address to the host,
// so the paths "/" and "/companion" are served from this fixture table and the tests do not depend
// on the product's front end.
extern const qb::AssetTable qb_gui_fixture_assets;

namespace fs = std::filesystem;
using qb::json;
using qb::test::slurp;
using qb::test::TempDir;

namespace {

using RecordingLauncher = qb::test::FakeLauncher;

// Calls done inside run itself, so no dialog appears and nothing waits for a user. An unset answer
// passes on nullopt, so a test must set answer before the page asks for a save path.
struct PickingSaveDialog : qb::SaveDialog {
    std::optional<std::string> answer;
    void run(const std::string&, const qb::SaveDialogOptions&,
             std::function<void(std::optional<std::string>)> done) override {
        done(answer);
    }
};

// Holds one running host together with the fakes it calls. A test constructs it, waits on ready()
// for a window, and then talks to that window's page through js() and invoke().
class Desktop {
  public:
    // All state lives below root, so a second Desktop over the same root finds what the first one
    // stored; the restart test depends on this. Commands are registered before start(), so they
    // exist before the first page can call them. The start error is checked with EXPECT because
    // GoogleTest's fatal assertions cannot be used in a constructor.
    explicit Desktop(const fs::path& root) {
        qb::HostConfig hc;
        hc.info = {qb::config::kProductName, qb::config::kVersion, qb::config::kIdentifier};
        hc.main_window = {.label = "main",
                          .url = "/",
                          .title = qb::config::kProductName,
                          .width = 1280,
                          .height = 800,
                          .min_width = 320,
                          .min_height = 600};
        hc.assets = &qb_gui_fixture_assets;
        hc.data_dir = root / "data";
        hc.cache_dir = root / "cache";
        hc.downloads = root / "Downloads";
        fs::create_directories(hc.downloads);
        qb::HostOverrides overrides;
        overrides.launcher = &launcher;
        overrides.save_dialog = &save_dialog;
        host = std::make_unique<qb::GtkHost>(hc, overrides);
        qb::register_builtin_commands(host->bridge(), host->services());
        auto err = host->start();
        EXPECT_EQ(err, std::nullopt);
    }
    // Pumps the main loop after shutdown so that teardown work still queued there runs while the
    // host object exists. The object itself is freed afterwards, with the members. In WriteState
    // the page has already ended the host, so shutdown() is also called on a host that is no
    // longer running.
    ~Desktop() {
        host->shutdown(0);
        pump_for(200);
    }

    WebKitWebView* view(const std::string& label) { return host->web_view(label); }

    // Waits until the window's page has its bridge and its module script ran.
    bool ready(const std::string& label) {
        // A missing view counts as not ready yet, so this may be called right after a window was
        // requested. The script is tried only once loading has ended, and a failed script means
        // another round, not an error.
        return pump_until([&] {
            WebKitWebView* v = view(label);
            if (!v || webkit_web_view_is_loading(v)) return false;
            auto r = run_js(v, "return !!window.__QB_HOST__ && window.__moduleLoaded === true;");
            return r.ok && r.value == true;
        });
    }

    // The label must name an open window, because the view goes to run_js as it is. The body is a
    // function body: it may use await and hands its result back with return.
    JsResult js(const std::string& label, const std::string& body) { return run_js(view(label), body); }

    // invoke() from the page; {ok, value} or {ok:false, error}.
    json invoke(const std::string& label, const std::string& cmd, const json& args = json::object()) {
        // The command and arguments are pasted in as JSON, which doubles as JavaScript source, so
        // quotes inside them arrive escaped. A refused command is caught in the page and comes
        // back as a normal value with ok false. The EXPECT below therefore fires only when the
        // script itself could not run.
        auto r = js(label, "try { return {ok: true, value: await window.__QB_HOST__.invoke(" + json(cmd).dump() + ", " +
                               args.dump() + ")}; } catch (e) { return {ok: false, error: e.message}; }");
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    // The host holds plain pointers to both fakes. They are declared before it because members are
    // destroyed in reverse order, which lets the host go first and never outlive them.
    RecordingLauncher launcher;
    PickingSaveDialog save_dialog;
    std::unique_ptr<qb::GtkHost> host;
};

// GoogleTest builds a new fixture for each test, so each one starts with its own folder. A Desktop
// local to the test body is destroyed before tmp, so the host is gone before its folder is.
class DesktopTest : public ::testing::Test {
  protected:
    TempDir tmp;
};

const json kCompanion = {{"label", "companion"}, {"url", "/companion"}, {"title", "Player Notes"}, {"width", 380},
                         {"height", 620},        {"minWidth", 300},     {"minHeight", 360},        {"resizable", true},
                         {"alwaysOnTop", true},  {"skipTaskbar", false}};

TEST_F(DesktopTest, MainWindowHasItsConfigurationAndShowsThePage) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));
    GtkWindow* main = d.host->gtk_window("main");
    EXPECT_STREQ(gtk_window_get_title(main), "Quillarbent");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
    int w = 0, h = 0;
    gtk_window_get_size(main, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);

    // The minimum size holds against a smaller request.
    gtk_window_resize(main, 100, 100);
    // A resize is only a request that takes effect through the main loop, so the size is read
    // after pumping. Asking for 100 by 100 must end at the configured minimum, 320 by 600.
    pump_for(300);
    gtk_window_get_size(main, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 600);
    gtk_window_resize(main, 1280, 800);
    pump_for(300);

    // What the page looks like, kept for inspection.
    struct Snap {
        // Kept apart from surface because a failed snapshot leaves surface null. The wait below
        // then still ends, and the null check reports the failure.
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } snap;
    // The snapshot arrives through the main loop, in a C callback. The unary plus turns the lambda
    // into a plain function pointer, which is possible only because it captures nothing; its state
    // travels through the data pointer instead.
    webkit_web_view_get_snapshot(
        d.view("main"), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<Snap*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            s->done = true;
        },
        &snap);
    ASSERT_TRUE(pump_until([&] { return snap.done; }));
    ASSERT_NE(snap.surface, nullptr);
    fs::create_directories(QB_TEST_ARTIFACTS);
    const fs::path png = fs::path(QB_TEST_ARTIFACTS) / "desktop-main-window.png";
    EXPECT_EQ(cairo_surface_write_to_png(snap.surface, png.c_str()), CAIRO_STATUS_SUCCESS);
    // The snapshot need not be an image surface, and only image surfaces give access to their
    // pixels. Mapping provides one, which must be unmapped before the snapshot is destroyed.
    cairo_surface_t* image = cairo_surface_map_to_image(snap.surface, nullptr);
    const unsigned char* px = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Samples a point 20 pixels in from the right and bottom edges, so a 1280 by 800 image is read
    // at (1260, 780). Rows are stepped by stride, since cairo may pad them beyond width times 4.
    // The byte order holds on little-endian machines, where the expected colour is red 32, green
    // 96, blue 160.
    const int x = cairo_image_surface_get_width(image) - 20, y = cairo_image_surface_get_height(image) - 20;
    const unsigned char* p = px + y * stride + x * 4;  // BGRA
    EXPECT_EQ(p[2], 32);
    EXPECT_EQ(p[1], 96);
    EXPECT_EQ(p[0], 160);
    cairo_surface_unmap_image(snap.surface, image);
    cairo_surface_destroy(snap.surface);

    auto meta = d.js("main",
                     "return [window.__QB_HOST__.metadata.currentWindow.label, document.documentElement.dataset.path, "
                     "location.origin, location.href];");
    ASSERT_TRUE(meta.ok) << meta.error;
    EXPECT_EQ(meta.value[0], "main");
    EXPECT_EQ(meta.value[1], "/");
    EXPECT_EQ(meta.value[2], "qb-app://localhost");
    EXPECT_EQ(meta.value[3], "qb-app://localhost/");
}

TEST_F(DesktopTest, CommandsWindowsAndEventsAcrossWindows) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));
    EXPECT_EQ(d.invoke("main", "plugin:app|version"), json({{"ok", true}, {"value", qb::config::kVersion}}));
    // Two refusals with different texts: this command is reported as not found, while the next one
    // is stopped by the permission check. The page sees either text as the message of the rejected
    // promise.
    EXPECT_EQ(d.invoke("main", "plugin:fs|read_file", {{"path", "/etc/hostname"}}),
              json({{"ok", false}, {"error", "Command plugin:fs|read_file not found"}}));
    EXPECT_EQ(d.invoke("main", "plugin:shell|execute"),
              json({{"ok", false}, {"error", "Command plugin:shell|execute not allowed by ACL"}}));

    // A second window, created from the page.
    EXPECT_EQ(d.invoke("main", "plugin:webview|create_webview_window", {{"options", kCompanion}}),
              json({{"ok", true}, {"value", nullptr}}));
    // The new window is listed as soon as the create call has returned, before its page is ready,
    // and main stays first.
    EXPECT_EQ(d.invoke("main", "plugin:window|get_all_windows"),
              json({{"ok", true}, {"value", {"main", "companion"}}}));
    ASSERT_TRUE(d.ready("companion"));
    GtkWindow* companion = d.host->gtk_window("companion");
    // The native title comes from the creation options and is not replaced by the page's own
    // document title, which is "Fixture". The title command further down names no window and so
    // answers for the one that called it.
    EXPECT_STREQ(gtk_window_get_title(companion), "Player Notes");
    auto where = d.js("companion",
                      "return [window.__QB_HOST__.metadata.currentWindow.label, location.pathname, document.title];");
    EXPECT_EQ(where.value, json({"companion", "/companion", "Fixture"}));  // the page shell serves the route
    EXPECT_EQ(d.invoke("companion", "plugin:window|title"), json({{"ok", true}, {"value", "Player Notes"}}));

    // A listener in the companion receives what main emits, payload intact.
    const std::string listen = R"(
        window.__got = [];
        const handler = window.__QB_HOST__.transformCallback((m) => window.__got.push(m));
        return await window.__QB_HOST__.invoke("plugin:event|listen", {event: "open-player", target: {kind: "Any"}, handler});)";
    // The listener must be in place before main emits. Its integer id is kept because the
    // delivered event carries the same number in its id field.
    auto listened = d.js("companion", listen);
    ASSERT_TRUE(listened.ok) << listened.error;
    ASSERT_TRUE(listened.value.is_number_integer()) << listened.value;
    // These characters would break an event pasted carelessly into script text: a quote or
    // backslash can end or alter a string, a closing script tag can end an inline script, and
    // U+2028 counted as a line break inside string literals in older JavaScript.
    const json payload = {{"playerId", "p-1"}, {"note", "quote \" backslash \\ </script> \u2028 é"}, {"n", 1.5}};
    ASSERT_EQ(d.invoke("main", "plugin:event|emit", {{"event", "open-player"}, {"payload", payload}}),
              json({{"ok", true}, {"value", nullptr}}));
    json got;
    // The reply to emit says nothing about when the other page has run its handler, so the
    // companion's list is polled until it holds something.
    ASSERT_TRUE(pump_until([&] {
        got = d.js("companion", "return window.__got;").value;
        return got.is_array() && !got.empty();
    }));
    EXPECT_EQ(got[0], json({{"event", "open-player"}, {"id", listened.value}, {"payload", payload}}));

    // Closing main hides it; the process and the other window live on.
    EXPECT_EQ(d.invoke("companion", "plugin:window|close", {{"label", "main"}}),
              json({{"ok", true}, {"value", nullptr}}));
    pump_for(100);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(d.host->gtk_window("main"))));
    EXPECT_TRUE(d.host->running());
    // A hidden window still counts as a window: main stays in the list, which is why show can find
    // it by label afterwards.
    EXPECT_EQ(d.invoke("companion", "plugin:window|get_all_windows"),
              json({{"ok", true}, {"value", {"main", "companion"}}}));
    EXPECT_EQ(d.invoke("companion", "plugin:window|show", {{"label", "main"}}),
              json({{"ok", true}, {"value", nullptr}}));
    pump_for(100);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(d.host->gtk_window("main"))));

    // The companion closes for real.
    d.js("companion", "window.__QB_HOST__.invoke('plugin:window|close'); return null;");
    // The close call is not awaited in the page, because it takes away the very view that would
    // receive the reply. Completion is seen from the host side instead, where a closed label no
    // longer yields a window.
    ASSERT_TRUE(pump_until([&] { return d.host->gtk_window("companion") == nullptr; }));
    EXPECT_EQ(d.invoke("main", "plugin:window|get_all_windows"), json({{"ok", true}, {"value", {"main"}}}));
}

// Sends a left button press and release to the widget, with x and y relative to the view. This
// takes the toolkit's input path, unlike click() called from a script. The view must already be
// realized, since the event needs its GdkWindow.
void click_at(WebKitWebView* view, double x, double y) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        // The event must own a reference to its window, because gdk_event_free drops one.
        ev->button.window = GDK_WINDOW(g_object_ref(window));
        ev->button.send_event = TRUE;
        ev->button.time = GDK_CURRENT_TIME;
        ev->button.x = x;
        ev->button.y = y;
        ev->button.button = 1;
        // gdk_event_new leaves the device unset, while GTK 3 expects pointer events to name the
        // device they come from.
        gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
        gtk_widget_event(GTK_WIDGET(view), ev);
        gdk_event_free(ev);
        // The page runs in a separate process, so the loop gets time to pass the press on before
        // the release follows.
        pump_for(50);
    }
}

TEST_F(DesktopTest, ExternalLinksGoToTheLauncherAndNeverNavigate) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));

    // target="_blank" web link: the link script hands it over.
    d.js("main", "document.getElementById('blank-link').click(); return null;");
    ASSERT_TRUE(pump_until([&] { return !d.launcher.opened.empty(); }));
    EXPECT_EQ(d.launcher.opened, std::vector<std::string>{"https://example.com/blank"});

    // A file link is never handed over, window.open gives nothing, and a
    // script navigation away from the app is cancelled. (Scripts run by the
    // test count as user gestures, so that address does go to the browser.)
    d.js("main", "document.getElementById('file-link').click(); return null;");
    EXPECT_EQ(d.js("main", "return window.open('https://example.com/popup') === null;").value, true);
    // Nothing signals that a link was not opened, so the test waits a fixed time and then checks
    // that the list is unchanged.
    pump_for(300);
    EXPECT_EQ(d.launcher.opened, std::vector<std::string>{"https://example.com/blank"});
    d.js("main", "location.href = 'file:///etc/hostname'; return null;");
    d.js("main", "location.href = 'https://example.com/scripted'; return null;");
    // Both navigations must leave the page where it is, but only the web address may reach the
    // launcher. The file address would show up as an extra entry in the list.
    pump_for(500);
    EXPECT_EQ(d.launcher.opened,
              (std::vector<std::string>{"https://example.com/blank", "https://example.com/scripted"}));
    EXPECT_STREQ(webkit_web_view_get_uri(d.view("main")), "qb-app://localhost/");

    // A real click on a plain external link: the navigation is cancelled and
    // the address goes to the system browser.
    auto rect = d.js("main",
                     "const r = document.getElementById('plain-link').getBoundingClientRect(); return [r.x + r.width / "
                     "2, r.y + r.height / 2];");
    ASSERT_TRUE(rect.ok) << rect.error;
    // The rectangle is measured from the view's top left corner, so its centre serves directly as
    // widget coordinates. A link at x 10 with width 80 would be clicked at x 50.
    click_at(d.view("main"), rect.value[0].get<double>(), rect.value[1].get<double>());
    // The result is ignored because the check below repeats the condition and prints the address
    // actually found. Calling back() is valid here, as two entries were confirmed above.
    pump_until([&] { return d.launcher.opened.back() == "https://example.com/plain"; }, 10);
    EXPECT_EQ(d.launcher.opened.back(), "https://example.com/plain");
    pump_for(300);
    EXPECT_STREQ(webkit_web_view_get_uri(d.view("main")), "qb-app://localhost/");
    EXPECT_EQ(d.js("main", "return !!window.__QB_HOST__;").value, true);
}

TEST_F(DesktopTest, ExportsAreWrittenThroughTheSaveDialogAndTheFileScope) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));
    fs::create_directories(tmp.path() / "Documents");
    const fs::path picked = tmp.path() / "Documents" / "sessions 2025.xlsx";
    // Must be set before the script runs. Documents lies outside Downloads, so the write to it can
    // succeed only because the dialog returned this path. The space in the file name also tests
    // the percent-encoding of the path header.
    d.save_dialog.answer = picked.string();
    // The export path of the front end: the dialog, then the raw bytes with the path header.
    std::string script = R"(
        const downloads = __DOWNLOADS__;
        const host = window.__QB_HOST__;
        const bytes = new Uint8Array(70000);
        for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 255;
        const path = await host.invoke("plugin:dialog|save", {options: {defaultPath: "sessions.xlsx", filters: [{name: "Excel", extensions: ["xlsx"]}]}});
        await host.invoke("plugin:fs|write_file", bytes, {headers: {path: encodeURIComponent(path)}});
        await host.invoke("plugin:fs|write_file", new TextEncoder().encode("a,b\n"), {headers: {path: encodeURIComponent(downloads + "/report.csv")}});
        let refused = null;
        try {
          await host.invoke("plugin:fs|write_file", new Uint8Array([1]), {headers: {path: encodeURIComponent(downloads + "/../escape.csv")}});
        } catch (e) {
          refused = e.message;
        }
        return [path, refused];)";
    // 13 is the length of the placeholder. The folder goes in as a JSON string, so it arrives
    // quoted and escaped as a JavaScript literal.
    script.replace(script.find("__DOWNLOADS__"), 13, json((tmp.path() / "Downloads").string()).dump());
    auto r = d.js("main", script);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value[0], picked.string());
    // The message repeats the path exactly as the page sent it, with ".." left unresolved.
    EXPECT_EQ(r.value[1], "forbidden path: " + (tmp.path() / "Downloads").string() + "/../escape.csv");
    const std::string written = slurp(picked);
    ASSERT_EQ(written.size(), 70000u);
    bool same = true;
    // Rebuilds the page's pattern: byte 36 is 252, and byte 37 is 259 & 255 = 3. The cast matters
    // because a signed char would read 252 as -4. One flag gathers the result, so a mismatch gives
    // one failure instead of thousands.
    for (std::size_t i = 0; i < written.size(); ++i)
        same = same && static_cast<unsigned char>(written[i]) == ((i * 7) & 255);
    EXPECT_TRUE(same);
    EXPECT_EQ(slurp(tmp.path() / "Downloads" / "report.csv"), "a,b\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "escape.csv"));
}

TEST_F(DesktopTest, FramesWithoutTheBridgeCannotCallTheHost) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));
    // A subframe gets no bridge object, and a message posted from it without
    // the bridge's secret is dropped: the process does not exit.
    auto r = d.js("main", R"(
        const f = document.createElement("iframe");
        f.srcdoc = "<p>frame</p>";
        await new Promise((resolve) => { f.onload = resolve; document.body.append(f); });
        const w = f.contentWindow;
        const handler = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.qbIpc;
        if (handler) handler.postMessage(JSON.stringify({cmd: "plugin:process|exit", args: {code: 7}, callback: 1, error: 2}));
        window.webkit.messageHandlers.qbIpc.postMessage(JSON.stringify({nonce: "guess", cmd: "plugin:process|exit", args: {code: 7}, callback: 1, error: 2}));
        return [Object.getOwnPropertyNames(w).includes("__QB_HOST__"), !!handler];)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value[0], false);
    // A dropped message gets no reply, so the test allows time for an exit to happen and then
    // checks that the host still runs. The value of !!handler is not asserted: the second message,
    // posted from the main page with a wrong nonce, tests the drop either way.
    pump_for(500);
    EXPECT_TRUE(d.host->running());
    EXPECT_EQ(d.invoke("main", "plugin:app|version")["ok"], true);
    // The page cannot replace the bridge object.
    EXPECT_EQ(
        d.js("main", "try { window.__QB_HOST__ = {}; } catch (_) {} return typeof window.__QB_HOST__.invoke;").value,
        "function");
}

TEST_F(DesktopTest, TheAppOriginHasStorageIndexedDbAndCrypto) {
    Desktop d(tmp.path());
    ASSERT_TRUE(d.ready("main"));
    ASSERT_EQ(d.invoke("main", "plugin:webview|create_webview_window", {{"options", kCompanion}})["ok"], true);
    ASSERT_TRUE(d.ready("companion"));

    auto secure = d.js("main", R"(
        const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode("abc"));
        const hex = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
        const key = await crypto.subtle.generateKey({name: "AES-GCM", length: 256}, false, ["encrypt"]);
        return [isSecureContext, hex, key.type, typeof crypto.randomUUID()];)");
    ASSERT_TRUE(secure.ok) << secure.error;
    // This is the standard SHA-256 test result for "abc". The padding in the script matters for
    // small bytes: the eighth group of bits in "8f01cf" would otherwise lose its leading zero.
    EXPECT_EQ(secure.value,
              json({true, "ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212", "secret", "string"}));

    // The object store is created only in the upgrade step, which runs when the database does not
    // exist yet. The script waits for the transaction to complete, not just for put, so the row is
    // committed before the other window looks for it.
    const std::string idb = R"(
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("quillarbent-test", 1);
          req.onupgradeneeded = () => req.result.createObjectStore("rows", {keyPath: "id"});
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        await new Promise((resolve, reject) => {
          const tx = db.transaction("rows", "readwrite");
          tx.objectStore("rows").put({id: 1, text: "hello"});
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        db.close();
        return true;)";
    auto written = d.js("main", idb);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.value, true);
    // The other window sees the same database.
    auto read = d.js("companion", R"(
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("quillarbent-test", 1);
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        const row = await new Promise((resolve) => {
          const r = db.transaction("rows").objectStore("rows").get(1);
          r.onsuccess = () => resolve(r.result);
        });
        db.close();
        return row;)");
    // The reader has no upgrade step on purpose. Were the database not shared, opening it would
    // create an empty one without "rows", and starting the transaction would throw.
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, json({{"id", 1}, {"text", "hello"}}));

    // Local storage is shared, and a change raises a storage event in the other window.
    d.js("main", "localStorage.setItem('quillarbent-ui', '{\"theme\":\"dark\"}'); return null;");
    json events;
    // Browsers raise a storage event only in other documents of the origin, never in the one that
    // made the change, so the companion is polled. The fixture page records each event as
    // key=value.
    ASSERT_TRUE(pump_until(
        [&] {
            events = d.js("companion", "return window.__storageEvents;").value;
            return events.is_array() && !events.empty();
        },
        20));
    EXPECT_EQ(events[0], "quillarbent-ui={\"theme\":\"dark\"}");
    EXPECT_EQ(d.js("companion", "return localStorage.getItem('quillarbent-ui');").value, "{\"theme\":\"dark\"}");
}

// --- persistence across restarts: two child processes over one data folder.

const char* child_dir() {
    // Null unless StatePersistsAcrossRestarts started this process, which is how the two child
    // tests know to skip in a normal run. The pointer belongs to the environment and must not be
    // freed.
    return std::getenv("QB_DESKTOP_CHILD_DIR");
}

TEST(DesktopChild, WriteState) {
    if (!child_dir()) GTEST_SKIP() << "runs as a child of DesktopTest.StatePersistsAcrossRestarts";
    Desktop d(child_dir());
    ASSERT_TRUE(d.ready("main"));
    auto r = d.js("main", R"(
        localStorage.setItem("quillarbent-ui", "kept");
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("quillarbent", 1);
          req.onupgradeneeded = () => req.result.createObjectStore("sessions", {keyPath: "id"});
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        await new Promise((resolve, reject) => {
          const tx = db.transaction("sessions", "readwrite");
          tx.objectStore("sessions").put({id: "s1", profit: 12.5});
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        db.close();
        const host = window.__QB_HOST__;
        const rid = await host.invoke("plugin:store|load", {path: "supabase-auth.json", options: {autoSave: true, defaults: {}}});
        await host.invoke("plugin:store|set", {rid, key: "session", value: {refresh_token: "r-1"}});
        return rid;)");
    ASSERT_TRUE(r.ok) << r.error;
    // Quit the way the page would: process|exit (stores flushed, web views torn down).
    d.js("main", "window.__QB_HOST__.invoke('plugin:process|exit', {code: 0}); return null;");
    // Waits for the host to stop before the test returns, so the stores are flushed by the exit
    // command itself, as in a real quit.
    ASSERT_TRUE(pump_until([&] { return !d.host->running(); }));
}

// Only reads, in a process that never wrote the values. The store is loaded with empty defaults,
// so a session found there must have come from disk.
TEST(DesktopChild, ReadState) {
    if (!child_dir()) GTEST_SKIP() << "runs as a child of DesktopTest.StatePersistsAcrossRestarts";
    Desktop d(child_dir());
    ASSERT_TRUE(d.ready("main"));
    auto r = d.js("main", R"(
        const db = await new Promise((resolve, reject) => {
          const req = indexedDB.open("quillarbent", 1);
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        });
        const row = await new Promise((resolve) => {
          const q = db.transaction("sessions").objectStore("sessions").get("s1");
          q.onsuccess = () => resolve(q.result);
        });
        db.close();
        const host = window.__QB_HOST__;
        const rid = await host.invoke("plugin:store|load", {path: "supabase-auth.json", options: {autoSave: true, defaults: {}}});
        const stored = await host.invoke("plugin:store|get", {rid, key: "session"});
        return [localStorage.getItem("quillarbent-ui"), row, stored];)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(
        r.value,
        json({"kept", {{"id", "s1"}, {"profit", 12.5}}, {{"exists", true}, {"value", {{"refresh_token", "r-1"}}}}}));
}

TEST_F(DesktopTest, StatePersistsAcrossRestarts) {
    // The order matters: the first process writes and quits, then the second reads the same
    // folder.
    for (const char* phase : {"DesktopChild.WriteState", "DesktopChild.ReadState"}) {
        std::string filter = std::string("--gtest_filter=") + phase;
        // Gives the absolute path of the running binary, whatever the working directory or
        // argv[0].
        std::string self = fs::read_symlink("/proc/self/exe").string();
        gchar* argv[] = {self.data(), filter.data(), nullptr};
        // g_environ_setenv takes over the copied list and returns the one to use, so a single
        // g_strfreev is enough. This process's own environment stays unchanged, so its child tests
        // still skip.
        gchar** envp = g_environ_setenv(g_get_environ(), "QB_DESKTOP_CHILD_DIR", tmp.path().c_str(), TRUE);
        gchar* out = nullptr;
        gint status = -1;
        GError* error = nullptr;
        ASSERT_TRUE(
            g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, &error))
            << (error ? error->message : "");
        g_strfreev(envp);
        std::string output = out ? out : "";
        g_free(out);
        // A true result from g_spawn_sync means only that the child was started; how it ended is
        // in status.
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << phase << "\n" << output;
        // A skipped test also exits with success, so the output must show that one test really
        // passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
    const fs::path store = tmp.path() / "data" / "supabase-auth.json";
    EXPECT_EQ(slurp(store), "{\n  \"session\": {\n    \"refresh_token\": \"r-1\"\n  }\n}");
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    // The mask drops the file type bits, so a regular file of mode 0100600 compares as 0600:
    // readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing test names needs no display, so it is answered before GTK is touched. GoogleTest has
    // by then removed its own flags from argv, which leaves GTK the rest.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Unlike gtk_init, this returns false without a display instead of ending the process, so the
    // reason can be printed and the run fails.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: the desktop tests need one (see scripts/suites/50-desktop.sh)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
