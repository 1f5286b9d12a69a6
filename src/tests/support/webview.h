// Helpers for tests that drive WebKitGTK web views: running the main loop
// until something holds, and running script in a page.
#pragma once

#include <glib.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

// Pumps the main loop until `done` holds; false after `seconds` (a guard against hangs).
inline bool pump_until(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

inline void pump_for(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until([&] { return std::chrono::steady_clock::now() > until; });
}

struct JsResult {
    bool ok = false;
    nlohmann::json value;
    std::string error;
};

// Runs the body of an async function in the page; returns its JSON result.
inline JsResult run_js(WebKitWebView* view, const std::string& body) {
    struct State {
        bool done = false;
        JsResult result;
    } st;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto* st = static_cast<State*>(data);
            GError* error = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (!v) {
                st->result.error = error ? error->message : "no result";
                g_clear_error(&error);
            } else {
                char* text = jsc_value_to_json(v, 0);
                st->result.ok = true;
                st->result.value = nlohmann::json::parse(text ? text : "null", nullptr, false);
                g_free(text);
                g_object_unref(v);
            }
            st->done = true;
        },
        &st);
    pump_until([&] { return st.done; });
    return st.result;
}
