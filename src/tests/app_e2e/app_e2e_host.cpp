// The program's real start-up over the real front end (built against the
// local test backend and compiled into this test-only program), walking one
// sign-in road in the main window by script, the way a user would click and
// type. What it saw goes to standard output as one line "@result <json>";
// then it waits for the test to end it the way the system does (SIGTERM, an
// orderly quit). The release program has none of this.
//
// Environment (set by app_e2e_test.cpp):
//   QB_APP_E2E_ROAD      "first": sign in, screenshots (also 320 px wide),
//                        sign out, sign in again; "restart": the session
//                        restored at start-up; "reset": sign in, sign out,
//                        ask for a reset mail ("@mail-sent" on standard
//                        output: the test then launches the program again with
//                        the mail's link), set a new password, sign out, sign
//                        in with the new password
//                        "sign-in": sign in (after a damaged session file);
//                        "companion": the tray's companion entry, a stakes
//                        choice made there shown in the main window, and a
//                        note written in the main window listed under the
//                        companion's "This session"
//                        "tray-snapshot": sign in with the snapshot schedule
//                        off, open the Balance Log, hide the main window and
//                        capture from the tray menu
//                        "update": sign in, Settings, Check for Updates,
//                        Update Now; a build with a test version shows What's
//                        New after the restart instead, once
//                        "timer": sign in, start a cash session on the site
//                        QB_APP_E2E_SITE, Pop-out (twice), the timer window's
//                        End Session with `main` hidden, end the session there
//   QB_APP_E2E_NEW_PASSWORD                 the new password of "reset"
//   QB_APP_E2E_EMAIL, QB_APP_E2E_PASSWORD   a confirmed user
//   QB_APP_E2E_USER_ID   that user's id (the tray-snapshot road)
//   QB_APP_E2E_SITE      the name of one of that user's poker sites (timer)
//   QB_APP_E2E_UPDATE_ENDPOINT, QB_APP_E2E_UPDATE_PUBKEY, QB_APP_E2E_UPDATE_CA
//                        the updater's manifest address, Base64 public key
//                        and certificate authority (test settings; the
//                        release program has its own, built in)
//   QB_APP_E2E_SHOTS     folder for the screenshots
//
// Built with QB_APP_E2E_VERSION the program reports that version.
#include "app/desktop_integration.h"
#include "app/run.h"
#include "app_config.h"
#include "base/paths.h"
#include "tests/support/webview.h"
#include "update/bridge_commands.h"
#include "update/installer.h"
#include "update/updater.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

extern const qb::AssetTable qb_app_e2e_assets;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The body of an async function run in the page; its JSON value, or null
// when the script failed (the failure is logged).
json page_js(WebKitWebView* view, const std::string& body) {
    JsResult r = run_js(view, body);
    if (!r.ok) std::fprintf(stderr, "app-e2e: script failed: %s\n", r.error.c_str());
    return r.value;
}

// What the page shows: the sign-in card, the wide shell with its sidebar,
// the narrow shell with its bottom tabs, whether the page is wider than the
// window, and the e-mail address shown as the signed-in user.
const char* const kPageState = R"JS(
const text = document.body ? document.body.innerText : '';
const sidebar = document.querySelector('[data-testid="sidebar"]');
const layout = document.querySelector('[data-testid="app-layout"]');
const visible = (el) => !!el && el.getBoundingClientRect().width > 0 && getComputedStyle(el).visibility !== 'hidden';
return {
  signIn: text.includes('Sign in to your bankroll tracker') && !!document.getElementById('signin-email'),
  sidebar: visible(sidebar),
  frame: layout ? layout.dataset.frame : null,
  bottomNav: visible(document.querySelector('[data-testid="bottom-nav"]')),
  overflowX: document.documentElement.scrollWidth > window.innerWidth,
  email: !!email && text.includes(email),
  path: location.pathname,
  width: window.innerWidth,
};
)JS";

// Fills the sign-in form as typing would (React reads the native value
// setter and the input event) and presses "Sign In".
const char* const kSignIn = R"JS(
const setValue = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
setValue(document.getElementById('signin-email'), email);
setValue(document.getElementById('signin-password'), password);
await new Promise((r) => requestAnimationFrame(() => r()));
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign In');
if (!button) return false;
button.click();
return true;
)JS";

// Installed before the page's own scripts: notes whether the sign-in form
// was ever in the document, however briefly.
const char* const kSignInWatch = R"JS(
window.__qbSignInSeen = false;
new MutationObserver(() => {
  if (document.getElementById('signin-email')) window.__qbSignInSeen = true;
}).observe(document, { childList: true, subtree: true });
)JS";

// The user's saved preferences with the snapshot schedule off, as the
// Balance Log's interval picker saves them; read when the user signs in.
const char* const kScheduleOff = R"JS(
localStorage.setItem('quillarbent-ui-' + userId, JSON.stringify({ state: { snapshotInterval: 'never' }, version: 0 }));
return true;
)JS";

const char* const kOpenBalanceLog = R"JS(
const link = document.querySelector('[data-testid="sidebar"] a[href="/balance-log"]');
if (!link) return false;
link.click();
return true;
)JS";

// The Balance Log as shown: its rows and the "Last snapshot" line.
const char* const kBalanceLog = R"JS(
const page = document.querySelector('[data-testid="balance-log-page"]');
const body = page ? page.querySelector('[data-testid="data-table"] tbody') : null;
const empty = !!body && body.innerText.includes('No data available.');
const last = document.querySelector('[data-testid="last-snapshot"]');
return {
  shown: !!page,
  rows: body && !empty ? body.querySelectorAll('tr').length : 0,
  empty,
  last: last ? last.textContent : null,
  today: (() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  })(),
};
)JS";

const char* const kOpenSettings = R"JS(
const link = document.querySelector('[data-testid="sidebar"] a[href="/settings"]');
if (!link) return false;
link.click();
return true;
)JS";

// Clicks the button whose text is `label` (inside `scope` when given).
const char* const kClick = R"JS(
const root = scope ? document.querySelector(scope) : document;
const button = root && [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label && !b.disabled);
if (!button) return false;
button.click();
return true;
)JS";

// The update and release-notes dialogs as shown.
const char* const kUpdateState = R"JS(
const text = (sel) => { const el = document.querySelector(sel); return el ? el.innerText : null; };
return {
  shell: !!document.querySelector('[data-testid="sidebar"]'),
  update: text('[data-testid="update-dialog"]'),
  progress: text('[data-testid="update-progress"]'),
  error: text('[data-testid="update-error"]'),
  whatsNew: text('[data-testid="whats-new-dialog"]'),
  version: text('[data-testid="app-version-card"]'),
};
)JS";

const char* const kSignOut = R"JS(
const button = document.querySelector('[data-testid="sidebar"] button[aria-label="Sign out"]');
if (!button) return false;
button.click();
return true;
)JS";

// Fills the inputs with these ids as typing would, then presses the button
// with this text; false when something is missing. `fields` and `button` are
// set before this runs.
const char* const kFillAndPress = R"JS(
const setValue = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
for (const [label, value] of Object.entries(fields)) {
  const input = [...document.querySelectorAll('input')].find((i) => i.labels && [...i.labels].some((l) => l.textContent.trim() === label));
  if (!input) return false;
  setValue(input, value);
}
await new Promise((r) => requestAnimationFrame(() => r()));
const target = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === button);
if (!target) return false;
target.click();
return true;
)JS";

// Two frames drawn and the fonts loaded: what a screenshot should show.
const char* const kSettled = R"JS(
await document.fonts.ready;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));
return true;
)JS";

// Page helpers of the companion road: a field set as typing would set it,
// a wait for a condition, and a button found by its text.
const char* const kHelpers = R"JS(
const setValue = (el, value) => {
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
    : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
const until = async (fn, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 100));
  }
};
const button = (text, root = document) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(text));
)JS";

// Companion: picks the second stakes of "Stakes you're playing"; its label.
const char* const kCompanionPickStakes = R"JS(
const select = await until(() => {
  const s = document.querySelector('select[aria-label="Stakes you\'re playing"]');
  return s && s.options.length > 2 ? s : null;
});
if (!select) return null;
setValue(select, select.options[2].value);
return select.options[2].textContent;
)JS";

// Main: Alt+N, the stakes shown by the quick note, then a note on a new
// player "Desk Villain" with one tag chip, saved; the toast's text.
const char* const kMainWriteNote = R"JS(
window.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', code: 'KeyN', altKey: true, bubbles: true }));
const dialog = await until(() => document.querySelector('[data-testid="quick-note"]'));
if (!dialog) return { error: 'no quick note' };
const stakes = await until(() => {
  const s = dialog.querySelector('select[aria-label="Stakes you\'re playing"]');
  return s && s.selectedIndex > 0 ? s : null;
});
const shown = stakes ? stakes.options[stakes.selectedIndex].textContent : null;
const search = dialog.querySelector('input[aria-label="Find a player"]');
setValue(search, 'Desk Villain');
await new Promise((r) => requestAnimationFrame(() => r()));
search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true }));
const chip = await until(() => button('#Preflop', dialog));
if (!chip) return { error: 'no composer', stakes: shown };
chip.click();
await new Promise((r) => requestAnimationFrame(() => r()));
button('Save note', dialog).click();
const toast = await until(() => [...document.querySelectorAll('[role="status"]')].find((e) => e.textContent.includes('Note saved on')));
return { stakes: shown, toast: toast ? toast.textContent : null };
)JS";

// Companion: the names under "This session", once the new player is among them.
const char* const kCompanionSession = R"JS(
const names = () => [...document.querySelectorAll('[data-testid="companion-row"]')].map((r) => r.querySelector('button').textContent);
await until(() => document.body.innerText.includes('This session') && names().some((n) => n.includes('Desk Villain')));
return { session: document.body.innerText.includes('This session'), rows: names() };
)JS";

// Main: the Sessions page, "Start Timed Session", the site named `site`,
// "Start Session"; the live card's text once it shows.
const char* const kStartLiveSession = R"JS(
const link = document.querySelector('[data-testid="sidebar"] a[href="/sessions"]');
if (!link) return { error: 'no Sessions link in the sidebar' };
link.click();
const start = await until(() => { const b = button('Start Timed Session'); return b && !b.disabled ? b : null; });
if (!start) return { error: 'no Start Timed Session button' };
start.click();
const form = await until(() => document.querySelector('[data-testid="start-session-form"]'));
const select = form && await until(() => form.querySelector('#start-site'));
const option = select && [...select.options].find((o) => o.textContent.trim() === site);
if (!option) return { error: 'the site is not offered', offered: select ? [...select.options].map((o) => o.textContent) : null };
setValue(select, option.value);
// The site's balance fills the starting amount once it has loaded.
const filled = await until(() => form.innerText.includes('Current site balance:'));
if (!filled) return { error: 'the starting balance was not filled in', form: form.innerText };
const go = await until(() => { const b = button('Start Session', form); return b && !b.disabled ? b : null; });
if (!go) return { error: 'Start Session stays disabled' };
go.click();
const card = await until(() => document.querySelector('[data-testid="live-session-card"]'));
return card ? { card: card.innerText } : { error: 'no live card after Start Session' };
)JS";

// The timer window once its clock shows; a mark on the page tells a later
// look whether the page is still the same one.
const char* const kTimerShown = R"JS(
const clock = await until(() => document.querySelector('[data-testid="timer-clock"]'));
if (!clock) return { error: 'no clock in the timer window', text: document.body.innerText };
window.__qbTimerMark = window.__qbTimerMark || Date.now();
return { text: document.querySelector('[data-testid="timer-window"]').innerText, clock: clock.textContent, mark: window.__qbTimerMark, path: location.pathname };
)JS";

// Main: the End Session dialog once it is open, and where the page is.
const char* const kEndDialog = R"JS(
const form = await until(() => document.querySelector('[data-testid="end-session-form"]'));
const title = form && form.querySelector('h2');
// The page takes the request out of the history just after the dialog opens.
await until(() => !(history.state && history.state.usr && history.state.usr.endSession));
return {
  open: !!form,
  path: location.pathname,
  state: history.state ? history.state.usr : null,
  title: title ? title.textContent : null,
  titleRect: title ? title.getBoundingClientRect().toJSON() : null,
};
)JS";

// Main: the ending balance typed into the open End Session dialog and saved;
// whether the live card is gone afterwards.
const char* const kEndSession = R"JS(
const form = document.querySelector('[data-testid="end-session-form"]');
if (!form) return { error: 'no End Session dialog' };
setValue(form.querySelector('#ending_balance'), ending);
await new Promise((r) => requestAnimationFrame(() => r()));
form.querySelector('button[type="submit"]').click();
const gone = await until(() => !document.querySelector('[data-testid="live-session-card"]') && !document.querySelector('[data-testid="end-session-form"]'));
return { cardGone: !!gone };
)JS";

// True when every pixel has the first pixel's colour (nothing was drawn).
bool blank(GdkPixbuf* pixels) {
    const int w = gdk_pixbuf_get_width(pixels), h = gdk_pixbuf_get_height(pixels);
    const int n = gdk_pixbuf_get_n_channels(pixels), stride = gdk_pixbuf_get_rowstride(pixels);
    const guchar* px = gdk_pixbuf_read_pixels(pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                if (px[y * stride + x * n + c] != px[c]) return false;
    return true;
}

// True when two pictures of one size differ inside the rectangle (CSS
// pixels of a page at scale 1).
bool differs(GdkPixbuf* a, GdkPixbuf* b, double x, double y, double width, double height) {
    const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
    if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b)) return true;
    const int n = gdk_pixbuf_get_n_channels(a), stride = gdk_pixbuf_get_rowstride(a);
    if (n != gdk_pixbuf_get_n_channels(b) || stride != gdk_pixbuf_get_rowstride(b)) return true;
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    const int x0 = std::max(0, static_cast<int>(x)), y0 = std::max(0, static_cast<int>(y));
    const int x1 = std::min(w, static_cast<int>(x + width)), y1 = std::min(h, static_cast<int>(y + height));
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            for (int c = 0; c < n; ++c)
                if (pa[row * stride + col * n + c] != pb[row * stride + col * n + c]) return true;
    return false;
}

bool store_holds_session(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    json data = json::parse(s.str(), nullptr, false);
    if (!data.is_object()) return false;
    for (const auto& [key, value] : data.items()) {
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        if (text.find("refresh_token") != std::string::npos) return true;
    }
    return false;
}

class Road {
  public:
    Road(qb::GtkHost& host, qb::DesktopIntegration& desktop) : host_(host), desktop_(desktop) {
        shots_ = env("QB_APP_E2E_SHOTS");
        store_ = fs::path(g_get_user_data_dir()) / "com.quillarbent.app" / "supabase-auth.json";
        vars_ = "const email = " + json(env("QB_APP_E2E_EMAIL")).dump() +
                ", password = " + json(env("QB_APP_E2E_PASSWORD")).dump() +
                ", userId = " + json(env("QB_APP_E2E_USER_ID")).dump() + ";\n";
    }

    json run(const std::string& road) {
        if (road == "first")
            first();
        else if (road == "restart")
            restart();
        else if (road == "reset")
            reset();
        else if (road == "sign-in")
            sign_in_once();
        else if (road == "tray-snapshot")
            tray_snapshot();
        else if (road == "update")
            update();
        else if (road == "companion")
            companion();
        else if (road == "timer")
            timer();
        else
            fail("unknown road " + road);
        return result_;
    }

  private:
    WebKitWebView* view() { return host_.web_view("main"); }
    GtkWindow* window() { return host_.gtk_window("main"); }

    json js(const std::string& body) { return page_js(view(), vars_ + body); }
    json state() { return js(kPageState); }

    void fail(const std::string& what) {
        if (result_["error"].is_null()) result_["error"] = what;
        std::fprintf(stderr, "app-e2e: %s\n", what.c_str());
    }
    bool failed() const { return !result_["error"].is_null(); }

    // Waits until the page state satisfies `ok`; records a failure otherwise.
    bool wait_state(const std::string& what, const std::function<bool(const json&)>& ok, int seconds = 60) {
        if (failed()) return false;
        json last;
        bool done = pump_until(
            [&] {
                last = state();
                if (last.is_object() && ok(last)) return true;
                pump_for(100);
                return false;
            },
            seconds);
        if (!done) fail("timed out waiting for " + what + "; the page was " + last.dump());
        return done;
    }

    bool wait_page_loaded() {
        if (!pump_until([&] { return view() && !webkit_web_view_is_loading(view()); })) {
            fail("the main window's page did not load");
            return false;
        }
        return true;
    }

    void sign_in() {
        if (!wait_state("the sign-in page", [](const json& s) { return s["signIn"] == true; })) return;
        if (js(kSignIn) != true) return fail("no Sign In button");
        wait_state("the signed-in shell",
                   [](const json& s) { return s["sidebar"] == true && s["email"] == true && s["signIn"] == false; });
    }

    // A whole window as it is on the screen; null when it has no pixels.
    GdkPixbuf* capture(const std::string& label) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host_.gtk_window(label)));
        if (!gdk) return nullptr;
        return gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    }

    // A whole window as it is on the screen, as a PNG file.
    void screenshot(const std::string& name, const std::string& label = "main") {
        if (failed()) return;
        page_js(host_.web_view(label), kSettled);
        pump_for(500);  // the layout's width transitions
        GdkPixbuf* pixels = capture(label);
        if (!pixels) return fail("no pixels from the " + label + " window for " + name);
        const int w = gdk_pixbuf_get_width(pixels), h = gdk_pixbuf_get_height(pixels);
        fs::create_directories(shots_);
        const fs::path file = fs::path(shots_) / (name + ".png");
        GError* error = nullptr;
        if (!gdk_pixbuf_save(pixels, file.c_str(), "png", &error, nullptr)) {
            fail("cannot write " + file.string() + ": " + (error ? error->message : ""));
            g_clear_error(&error);
        }
        result_["shots"][name] = {{"file", file.string()}, {"width", w}, {"height", h}, {"blank", blank(pixels)}};
        g_object_unref(pixels);
    }

    void resize(int width, int height) {
        gtk_window_resize(window(), width, height);
        pump_until(
            [&] {
                int w = 0, h = 0;
                gtk_window_get_size(window(), &w, &h);
                return w == width && h == height;
            },
            10);
    }

    void first() {
        if (!wait_page_loaded()) return;
        result_["storeAtStart"] = store_holds_session(store_);
        sign_in();
        result_["sawSignIn"] = js("return window.__qbSignInSeen;");
        result_["storeAfterSignIn"] = store_holds_session(store_);
        screenshot("app-signed-in-shell");

        resize(320, 800);
        wait_state("the narrow shell at 320 px",
                   [](const json& s) { return s["width"] == 320 && s["frame"] == "narrow"; });
        result_["narrow"] = state();
        screenshot("app-signed-in-shell-320");
        resize(1280, 800);
        wait_state("the wide shell again", [](const json& s) { return s["frame"] == "wide" && s["sidebar"] == true; });

        if (failed()) return;
        if (js(kSignOut) != true) return fail("no Sign out button in the sidebar");
        wait_state("the sign-in page after signing out", [](const json& s) { return s["signIn"] == true; });
        result_["storeAfterSignOut"] = store_holds_session(store_);
        screenshot("app-signed-out");

        sign_in();
        result_["storeAfterSecondSignIn"] = store_holds_session(store_);
    }

    bool fill_and_press(const json& fields, const std::string& button) {
        if (failed()) return false;
        if (js("const fields = " + fields.dump() + ", button = " + json(button).dump() + ";\n" + kFillAndPress) == true)
            return true;
        fail("cannot fill " + fields.dump() + " and press " + button);
        return false;
    }

    bool page_says(const std::string& what, int seconds = 60) {
        if (failed()) return false;
        const std::string probe = "return document.body.innerText.includes(" + json(what).dump() + ");";
        if (pump_until([&] { return js(probe) == true || (pump_for(100), false); }, seconds)) return true;
        fail("timed out waiting for the page to say \"" + what + "\"; the page was " + state().dump());
        return false;
    }

    // Sign-out from the sidebar must end on the sign-in page with the session
    // gone from the store file.
    void sign_out(const std::string& key) {
        if (failed()) return;
        if (js(kSignOut) != true) return fail("no Sign out button in the sidebar");
        wait_state(
            "the sign-in page after signing out (" + key + ")", [](const json& s) { return s["signIn"] == true; }, 30);
        result_[key] = store_holds_session(store_);
    }

    void sign_in_once() {
        if (wait_page_loaded()) sign_in();
        result_["storeAfterSignIn"] = store_holds_session(store_);
    }

    void reset() {
        if (!wait_page_loaded()) return;
        sign_in();
        sign_out("storeAfterFirstSignOut");

        // "Forgot password?", the address, "Send Reset Link".
        if (js("const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === "
               "'Forgot password?'); if (!b) return false; b.click(); return true;") != true)
            return fail("no Forgot password? link");
        if (!page_says("Remember your password?")) return;
        if (!fill_and_press({{"Email", env("QB_APP_E2E_EMAIL")}}, "Send Reset Link")) return;
        if (!page_says("Check your email for a password reset link.")) return;
        std::printf("@mail-sent\n");
        std::fflush(stdout);

        // The test opens the mail's link: a second launch hands it over, the
        // code is exchanged and the page moves to the reset form.
        if (!page_says("Enter your new password below", 90)) return;
        result_["resetPath"] = state()["path"];
        const std::string next = env("QB_APP_E2E_NEW_PASSWORD");
        if (!fill_and_press({{"New Password", next}, {"Confirm Password", next}}, "Update Password")) return;
        if (!page_says("Password Updated")) return;
        wait_state("the dashboard after the reset",
                   [](const json& s) { return s["path"] == "/" && s["sidebar"] == true && s["email"] == true; });
        screenshot("app-after-reset");

        sign_out("storeAfterResetSignOut");
        screenshot("app-signed-out-after-reset");
        vars_ = "const email = " + json(env("QB_APP_E2E_EMAIL")).dump() + ", password = " + json(next).dump() + ";\n";
        sign_in();
        result_["storeAfterNewSignIn"] = store_holds_session(store_);
    }

    void restart() {
        if (!wait_page_loaded()) return;
        result_["storeAtStart"] = store_holds_session(store_);
        wait_state("the restored shell", [](const json& s) { return s["sidebar"] == true && s["email"] == true; });
        result_["sawSignIn"] = js("return window.__qbSignInSeen;");
        result_["restored"] = state();
        screenshot("app-restored-shell");
    }

    // The tray menu's entry with that text, or null.
    GtkMenuItem* tray_entry(const std::string& text) {
        GtkMenuItem* found = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(desktop_.tray->menu()));
        for (GList* i = items; i; i = i->next) {
            if (!GTK_IS_MENU_ITEM(i->data)) continue;
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
            if (label && text == label) found = GTK_MENU_ITEM(i->data);
        }
        g_list_free(items);
        return found;
    }

    json balance_log() { return js(kBalanceLog); }

    // With the schedule off nothing captures on its own: the one row for
    // today comes from the tray entry, which also brings the hidden main
    // window back.
    void tray_snapshot() {
        if (!wait_page_loaded()) return;
        if (js(kScheduleOff) != true) return fail("cannot save the preferences");
        sign_in();
        if (failed()) return;
        if (js(kOpenBalanceLog) != true) return fail("no Balance Log link in the sidebar");
        json log;
        if (!pump_until(
                [&] {
                    log = balance_log();
                    if (log.is_object() && log["shown"] == true && log["last"] == "Last snapshot: Never" &&
                        log["empty"] == true)
                        return true;
                    pump_for(100);
                    return false;
                },
                60))
            return fail("the Balance Log did not show an empty log; it showed " + log.dump());
        result_["before"] = log;
        screenshot("app-balance-log-empty");

        gtk_widget_hide(GTK_WIDGET(window()));
        pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window())); }, 10);
        result_["hiddenBefore"] = !gtk_widget_get_visible(GTK_WIDGET(window()));
        GtkMenuItem* entry = tray_entry("Capture Snapshot Now");
        if (!entry) return fail("no \"Capture Snapshot Now\" in the tray menu");
        gtk_menu_item_activate(entry);
        pump_until([&] { return gtk_widget_get_visible(GTK_WIDGET(window())) == TRUE; }, 10);
        result_["shownAfter"] = gtk_widget_get_visible(GTK_WIDGET(window())) == TRUE;
        if (!pump_until(
                [&] {
                    log = balance_log();
                    if (log.is_object() && log["rows"].is_number() && log["rows"].get<int>() > 0 &&
                        log["last"] == "Last snapshot: " + log["today"].get<std::string>())
                        return true;
                    pump_for(100);
                    return false;
                },
                60))
            return fail("no snapshot row appeared after the tray capture; the log showed " + log.dump());
        // The capture has landed; whatever it still does has settled once the
        // page goes idle for a moment.
        js(kSettled);
        result_["after"] = balance_log();
        screenshot("app-balance-log-tray-snapshot");
    }

    json click(const std::string& label, const std::string& scope = "") {
        return js("const label = " + json(label).dump() + ", scope = " + json(scope).dump() + ";\n" + kClick);
    }

    // Waits until the dialogs satisfy `ok`; records a failure otherwise.
    json wait_update(const std::string& what, const std::function<bool(const json&)>& ok, int seconds = 60) {
        json last;
        if (failed()) return last;
        if (!pump_until(
                [&] {
                    last = js(kUpdateState);
                    if (last.is_object() && ok(last)) return true;
                    pump_for(50);
                    return false;
                },
                seconds))
            fail("timed out waiting for " + what + "; the page showed " + last.dump());
        return last;
    }

    // A line the test collects before the program restarts.
    static void step(const json& what) {
        std::printf("@step %s\n", what.dump().c_str());
        std::fflush(stdout);
    }

    static bool has(const json& v, const std::string& text) {
        return v.is_string() && v.get<std::string>().find(text) != std::string::npos;
    }

    void update() {
        if (!wait_page_loaded()) return;
#ifdef QB_APP_E2E_VERSION
        // The new version, started by the update: release notes once.
        wait_state("the restored shell", [](const json& s) { return s["sidebar"] == true; });
        json shown = wait_update("What's New", [](const json& u) { return u["whatsNew"].is_string(); });
        result_["whatsNew"] = shown["whatsNew"];
        screenshot("app-update-whats-new");
        if (click("Got it", "[data-testid=\"whats-new-dialog\"]") != true &&
            click("Close", "[data-testid=\"whats-new-dialog\"]") != true)
            js("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
        wait_update("the release notes to close", [](const json& u) { return u["whatsNew"].is_null(); });
        js("location.reload(); return true;");
        pump_for(500);
        wait_page_loaded();
        wait_state("the shell after a reload", [](const json& s) { return s["sidebar"] == true; });
        if (js(kOpenSettings) != true) return fail("no Settings link in the sidebar");
        json settled = wait_update("the version on Settings", [](const json& u) { return has(u["version"], "."); });
        js(kSettled);
        pump_for(1000);
        result_["afterReload"] = js(kUpdateState);
        screenshot("app-update-new-version");
        gtk_main_quit();
#else
        sign_in();
        if (failed()) return;
        if (js(kOpenSettings) != true) return fail("no Settings link in the sidebar");
        json u = wait_update("the App Version card", [](const json& u) { return u["version"].is_string(); });
        result_["versionBefore"] = u["version"];
        if (click("Check for Updates") != true) return fail("no Check for Updates button");
        u = wait_update("the offer", [](const json& u) { return has(u["update"], "Update Now"); });
        result_["offer"] = u["update"];
        step({{"offer", u["update"]}});
        screenshot("app-update-offer");
        if (click("Update Now", "[data-testid=\"update-dialog\"]") != true) return fail("no Update Now button");
        u = wait_update("the end of the download",
                        [](const json& u) { return u["error"].is_string() || has(u["update"], "Restarting shortly"); });
        result_["afterUpdate"] = u;
        step({{"afterUpdate", u}});
        if (u["error"].is_string()) return screenshot("app-update-refused");
        if (failed()) return;
        // The program replaces itself with the new build, which reports.
        pump_until([] { return false; }, 60);
        fail("the program did not restart after the install");
#endif
    }

    // The tray's companion entry opens the companion on top; what it and the
    // main window share through local storage reaches the other one.
    void companion() {
        if (!wait_page_loaded()) return;
        sign_in();
        if (failed()) return;
        desktop_.rules->on_tray_menu("companion");
        WebKitWebView* other = nullptr;
        if (!pump_until([&] { return (other = host_.web_view("companion")) && !webkit_web_view_is_loading(other); },
                        30)) {
            return fail("the tray's companion entry opened no companion window");
        }
        auto st = host_.state("companion");
        result_["companionOnTop"] = st && st->always_on_top;
        json picked = page_js(other, std::string(kHelpers) + kCompanionPickStakes);
        if (!picked.is_string()) return fail("no stakes to pick in the companion");
        result_["pickedStakes"] = picked;
        json wrote = js(std::string(kHelpers) + kMainWriteNote);
        result_["main"] = wrote;
        result_["companion"] = page_js(other, std::string(kHelpers) + kCompanionSession);
        // The companion stays on top of the main window: out of the way for
        // the main window's picture, then back.
        host_.hide("companion");
        pump_for(300);
        screenshot("app-companion-main");
        host_.show("companion");
        pump_for(300);
        screenshot("app-companion", "companion");
    }

    // Whether `ok` came to hold for the state of the window `label` within
    // `seconds`.
    bool wait_window(const std::string& label, const std::function<bool(const qb::WindowState&)>& ok,
                     int seconds = 10) {
        return pump_until(
            [&] {
                auto st = host_.state(label);
                return st && ok(*st);
            },
            seconds);
    }

    json timer_page(const std::string& body) {
        return page_js(host_.web_view("timer"), std::string(kHelpers) + body);
    }

    // A live session popped out: the timer window opens once and on top, a
    // second Pop-out only focuses it, and its End Session brings the hidden
    // main window back with the End Session dialog; ending there closes it.
    void timer() {
        if (!wait_page_loaded()) return;
        sign_in();
        if (failed()) return;
        json started = js(std::string("const site = ") + json(env("QB_APP_E2E_SITE")).dump() + ";\n" + kHelpers +
                          kStartLiveSession);
        result_["started"] = started;
        if (!started.is_object() || !started["error"].is_null()) return fail("no live session: " + started.dump());

        const std::string pop_out =
            std::string(kHelpers) +
            "const b = button('Pop-out', document.querySelector('[data-testid=\"live-session-card\"]'));"
            "if (!b) return false; b.click(); return true;";
        if (js(pop_out) != true) return fail("no Pop-out button on the live card");
        WebKitWebView* view = nullptr;
        if (!pump_until([&] { return (view = host_.web_view("timer")) && !webkit_web_view_is_loading(view); }, 30))
            return fail("Pop-out opened no timer window");
        json first = timer_page(kTimerShown);
        result_["timerFirst"] = first;
        if (!first.is_object() || !first["error"].is_null()) return fail("the timer window shows no session");
        auto st = host_.state("timer");
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host_.gtk_window("timer")));
        result_["timerWindow"] = {{"title", st->title},
                                  {"visible", st->visible},
                                  {"onTop", st->always_on_top},
                                  {"keptAbove", gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0},
                                  {"width", st->inner_width},
                                  {"height", st->inner_height}};
        // Beside the main window, so that each window's picture is its own.
        gtk_window_move(host_.gtk_window("timer"), 1340, 40);

        // With the main window focused, Pop-out again brings the same timer
        // window forward.
        host_.set_focus("main");
        result_["mainFocusedBefore"] = wait_window("main", [](const qb::WindowState& s) { return s.focused; });
        if (js(pop_out) != true) return fail("no Pop-out button on the live card the second time");
        result_["timerFocusedAgain"] = wait_window("timer", [](const qb::WindowState& s) { return s.focused; });
        result_["labels"] = host_.labels();
        result_["timerAgain"] = timer_page(kTimerShown);

        // End Session in the timer window, with the main window out of sight.
        GdkPixbuf* before = capture("main");
        host_.hide("main");
        result_["mainHiddenBefore"] = wait_window("main", [](const qb::WindowState& s) { return !s.visible; });
        if (timer_page("const b = button('End Session'); if (!b) return false; b.click(); return true;") != true)
            return fail("no End Session button in the timer window");
        result_["mainShown"] = wait_window("main", [](const qb::WindowState& s) { return s.visible && s.focused; });
        json dialog = js(std::string(kHelpers) + kEndDialog);
        result_["endDialog"] = dialog;
        if (!dialog.is_object() || dialog["open"] != true || !dialog["titleRect"].is_object()) {
            g_clear_object(&before);
            return fail("no End Session dialog in the main window");
        }
        // A window shown again may show its old picture for a moment: the
        // dialog is on the screen once its title's pixels have changed.
        const json& r = dialog["titleRect"];
        result_["endDialogOnScreen"] = pump_until(
            [&] {
                GdkPixbuf* now = capture("main");
                const bool changed = now && before &&
                                     differs(before, now, r["x"].get<double>(), r["y"].get<double>(),
                                             r["width"].get<double>(), r["height"].get<double>());
                if (now) g_object_unref(now);
                return changed || (pump_for(50), false);
            },
            10);
        g_clear_object(&before);
        screenshot("app-timer-end-dialog");
        screenshot("app-timer-window", "timer");

        result_["ended"] = js(std::string("const ending = '1070';\n") + kHelpers + kEndSession);
        result_["timerClosed"] = pump_until([&] { return !host_.web_view("timer"); }, 30);
        result_["labelsAfter"] = host_.labels();
    }

    qb::GtkHost& host_;
    qb::DesktopIntegration& desktop_;
    std::string shots_;
    fs::path store_;
    std::string vars_;
    json result_ = {{"error", nullptr}, {"shots", json::object()}};
};

}  // namespace

int main(int argc, char** argv) {
    static qb::GtkHost* host = nullptr;
    static qb::DesktopIntegration* desktop = nullptr;
    qb::RunHooks hooks;
    hooks.after_setup = [](qb::GtkHost& h, qb::DesktopIntegration& d) {
        host = &h;
        desktop = &d;
        if (!env("QB_APP_E2E_UPDATE_ENDPOINT").empty()) {
#ifdef QB_APP_E2E_VERSION
            static const std::string version = QB_APP_E2E_VERSION;
            h.bridge().commands().add("plugin:app|version",
                                      [](const qb::Invocation&, qb::Reply reply) { reply.resolve(version); });
#else
            static const std::string version = qb::config::kVersion;
#endif
            qb::update::UpdaterSettings settings;
            settings.endpoint = env("QB_APP_E2E_UPDATE_ENDPOINT");
            settings.publicKey = env("QB_APP_E2E_UPDATE_PUBKEY");
            settings.currentVersion = version;
            settings.https.caFile = env("QB_APP_E2E_UPDATE_CA");
            std::shared_ptr<qb::update::Installer> installer =
                qb::update::makePlatformInstaller(qb::running_executable());
            qb::update::registerUpdaterCommands(
                h.bridge(), std::make_shared<qb::update::Updater>(std::move(settings), std::move(installer)));
        }
        // The main window's first page has not been requested yet: the
        // main loop has not run.
        WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(h.web_view("main"));
        WebKitUserScript* watch = webkit_user_script_new(kSignInWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, watch);
        webkit_user_script_unref(watch);
        g_idle_add(
            +[](gpointer) -> gboolean {
                Road road(*host, *desktop);
                json result = road.run(env("QB_APP_E2E_ROAD"));
                std::printf("@result %s\n", result.dump().c_str());
                std::fflush(stdout);
                return G_SOURCE_REMOVE;
            },
            nullptr);
    };
    return qb::run_app(argc, argv, qb_app_e2e_assets, hooks);
}
