// The program's real start-up over the real front end (built against a local
// backend and compiled into this benchmark program). It prints one line
// "@painted" once the signed-in Dashboard shows the period's figures for the
// expected number of sessions and two frames have been drawn after them.
//
// Environment:
//   QB_BENCH_SESSIONS   the number of sessions the Dashboard must count
//   QB_BENCH_PRIME      when set, signs in first with QB_BENCH_EMAIL and
//                       QB_BENCH_PASSWORD (a profile to copy for the measured
//                       runs); then waits for the Dashboard as above
#include "app/run.h"
#include "tests/support/webview.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern const qb::AssetTable qb_bench_dashboard_assets;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Watches from the first script on: the period's sessions figure counting the
// expected sessions, then two frames, then the message to the program. A
// first visit's Help page is left for the Dashboard.
std::string painted_watch(const std::string& sessions) {
    return R"JS(
(() => {
  const want = )JS" +
           nlohmann::json(sessions).dump() + R"JS(;
  const count = (text) => (text || '').replace(/[^0-9 ]/g, '').trim().split(' ')[0];
  const tick = () => {
    const sub = document.querySelector('[data-testid="period-pnl-sub"]');
    if (sub && count(sub.textContent) === want) {
      requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.qbBenchPainted.postMessage('')));
      return;
    }
    if (location.pathname === '/help') {
      const home = document.querySelector('[data-testid="sidebar"] a[href="/"]');
      if (home) home.click();
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})();
)JS";
}

const char* const kSignIn = R"JS(
const setValue = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
const field = document.getElementById('signin-email');
if (!field) return false;
setValue(field, email);
setValue(document.getElementById('signin-password'), password);
await new Promise((r) => requestAnimationFrame(() => r()));
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign In');
if (!button) return false;
button.click();
return true;
)JS";

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    std::printf("@painted\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    static qb::GtkHost* host = nullptr;
    qb::RunHooks hooks;
    hooks.after_setup = [](qb::GtkHost& h, qb::DesktopIntegration&) {
        host = &h;
        WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(h.web_view("main"));
        g_signal_connect(scripts, "script-message-received::qbBenchPainted", G_CALLBACK(on_painted), nullptr);
        webkit_user_content_manager_register_script_message_handler(scripts, "qbBenchPainted");
        const std::string watch = painted_watch(env("QB_BENCH_SESSIONS"));
        WebKitUserScript* script =
            webkit_user_script_new(watch.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
        if (env("QB_BENCH_PRIME").empty()) return;
        g_idle_add(
            +[](gpointer) -> gboolean {
                WebKitWebView* view = host->web_view("main");
                const std::string vars = "const email = " + nlohmann::json(env("QB_BENCH_EMAIL")).dump() +
                                         ", password = " + nlohmann::json(env("QB_BENCH_PASSWORD")).dump() + ";\n";
                const bool signed_in = pump_until(
                    [&] {
                        if (run_js(view, vars + kSignIn).value == true) return true;
                        pump_for(200);
                        return false;
                    },
                    60);
                if (!signed_in) std::fprintf(stderr, "bench/host: no sign-in form\n");
                return G_SOURCE_REMOVE;
            },
            nullptr);
    };
    return qb::run_app(argc, argv, qb_bench_dashboard_assets, hooks);
}
