// The permission grant, as the plugins register it: every key the pages may
// call, who may call it, and which of them are served.
#include "app/plugins.h"
#include "core/permissions.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace qb::test;

// The grant of the three windows, by plugin.
const std::vector<std::string> kGrant = {
    // app (7)
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|version",
    "plugin:app|framework_version",
    // deep-link (1)
    "plugin:deep-link|get_current",
    // dialog (5)
    "plugin:dialog|ask",
    "plugin:dialog|confirm",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    // event (4)
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // fs (18)
    "plugin:fs|copy_file",
    "plugin:fs|create",
    "plugin:fs|exists",
    "plugin:fs|ftruncate",
    "plugin:fs|mkdir",
    "plugin:fs|read_dir",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next",
    "plugin:fs|remove",
    "plugin:fs|rename",
    "plugin:fs|scope-app-index",
    "plugin:fs|scope-app-recursive",
    "plugin:fs|truncate",
    "plugin:fs|write",
    "plugin:fs|write_file",
    "plugin:fs|write_text_file",
    // image (5)
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu (22)
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    // opener (2)
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // path (8)
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // process (2)
    "plugin:process|exit",
    "plugin:process|restart",
    // resources (1)
    "plugin:resources|close",
    // shell (1)
    "plugin:shell|open",
    // store (14)
    "plugin:store|clear",
    "plugin:store|delete",
    "plugin:store|entries",
    "plugin:store|get",
    "plugin:store|get_store",
    "plugin:store|has",
    "plugin:store|keys",
    "plugin:store|length",
    "plugin:store|load",
    "plugin:store|reload",
    "plugin:store|reset",
    "plugin:store|save",
    "plugin:store|set",
    "plugin:store|values",
    // tray (11)
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // updater (4)
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    // webview (5)
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window (31)
    "plugin:window|available_monitors",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|set_always_on_top",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unminimize",
};

// The commands the front end calls: each must be served.
const std::vector<std::string> kCalledByThePages = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:window|get_all_windows",
    "plugin:webview|create_webview_window",
    "plugin:window|show",
    "plugin:window|unminimize",
    "plugin:window|set_focus",
    "plugin:window|close",
    "plugin:window|set_always_on_top",
    "plugin:deep-link|get_current",
    "plugin:opener|open_url",
    "plugin:shell|open",
    "plugin:store|load",
    "plugin:store|get",
    "plugin:store|set",
    "plugin:store|delete",
    "plugin:dialog|save",
    "plugin:fs|write_file",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:process|restart",
    "plugin:app|version",
};

// GoogleTest builds a new fixture for each test, so the registration runs afresh against an empty
// temporary folder and nothing one test does reaches the next.
class Grant : public ::testing::Test {
  protected:
    // The initialisers run in the order the members are declared below, not in the order written
    // here, so the two must be kept in step. The function given to the bridge runs whatever it
    // receives at once on the calling thread, so no event loop is needed.
    Grant()
        : stores(tmp.path()),
          scope(tmp.path()),
          bridge(windows, "n", [](std::function<void()> fn) { fn(); }),
          services{{"Quillarbent", "1.0.0", "com.quillarbent.app"},
                   windows,
                   launcher,
                   dialog,
                   process,
                   stores,
                   scope,
                   links} {
        // This call fills the command table that the tests read through bridge.commands(). Without
        // it no key would be granted.
        qb::register_app_plugins(bridge, services, {{"https://updates.example/latest.json"}, ""});
    }
    // Declared first because stores and scope take its path. It is also destroyed last, so the
    // folder outlasts the objects that were given it.
    TempDir tmp;
    // The same fake goes to both the bridge and the services, so it has to come before them.
    FakeWindows windows;
    FakeLauncher launcher;
    FakeDialog dialog;
    FakeProcess process;
    qb::StoreRegistry stores;
    qb::FsScope scope;
    qb::DeepLinks links;
    qb::Bridge bridge;
    // Declared last, as it is put together from the fakes, stores, scope and links above.
    qb::HostServices services;
};

TEST_F(Grant, IsExactlyWhatThePluginsRegistered) {
    const auto& granted = bridge.commands().granted_keys();
    // Both sides become sets, so the order of registration does not matter. A key missing from
    // either side fails the test, which means that a newly granted command must also be added to
    // kGrant.
    EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()),
              std::set<std::string>(kGrant.begin(), kGrant.end()));
    // A set hides repeated keys, so the plain count is checked as well. It is the sum of the group
    // counts noted in kGrant and has to change along with them.
    EXPECT_EQ(granted.size(), 141u);
}

TEST_F(Grant, EveryGrantedKeyHasAHandlerOrIsNamedUnserved) {
    std::size_t served = 0;
    for (const auto& key : bridge.commands().granted_keys()) {
        // A granted key may lack a handler only if it is explicitly named as unserved, so a
        // forgotten handler shows up here.
        EXPECT_TRUE(bridge.commands().contains(key) || bridge.commands().unserved(key)) << key;
        // The bool adds 1 for a key with a handler and 0 for one without.
        served += bridge.commands().contains(key);
    }
    // This is stricter than the loop above: for a command the pages call, being named unserved is
    // not enough.
    for (const auto& key : kCalledByThePages) EXPECT_TRUE(bridge.commands().contains(key)) << key;
    // The count covers granted keys only, while the loop before it asks only for a handler. With
    // 23 commands called by the pages, at least 23 granted keys must be served.
    EXPECT_GE(served, kCalledByThePages.size());
}

TEST_F(Grant, TheThreeWindowsMayCallEveryGrantedKeyAndNoOtherWindowMay) {
    // The loop walks the expected list and not the registered one, so a key that was never
    // registered fails here too.
    for (const auto& key : kGrant) {
        // An empty result from check_command means the call is allowed; otherwise it carries the
        // refusal text.
        for (const char* label : {"main", "timer", "companion"})
            EXPECT_EQ(qb::check_command(key, bridge.commands().granted(key), label, true), std::nullopt)
                << label << key;
        // Labels must match exactly. "Main" differs from "main" only in case and is refused, as is
        // an empty label.
        for (const char* label : {"unknown", "", "Main"})
            EXPECT_TRUE(qb::check_command(key, bridge.commands().granted(key), label, true)) << label << key;
        // The last argument is a condition of its own: when it is false, even a window that holds
        // the grant is refused.
        EXPECT_TRUE(qb::check_command(key, bridge.commands().granted(key), "main", false)) << key;
    }
}

TEST_F(Grant, RefusalsUseTheAclText) {
    // These keys sit close to granted ones. The second is plugin:fs|write_file with a trailing
    // space, which shows that keys are neither trimmed nor matched by prefix. A set_title command
    // is granted for the tray but not for a window, and the shell plugin has open but not execute.
    for (const char* key : {"plugin:log|log", "plugin:fs|write_file ", "plugin:window|start_dragging",
                            "plugin:window|set_title", "plugin:shell|execute"}) {
        // The lookup itself must come back empty, so the refusal below stems from the missing
        // grant. The label "main" and the value true are the ones that pass for granted keys in
        // the test above.
        EXPECT_FALSE(bridge.commands().granted(key)) << key;
        // The message repeats the key exactly as it was given, so the key with the trailing space
        // yields two spaces before "not". Turning the key into a std::string first makes the plus
        // signs join text, as two plain character pointers cannot be added.
        EXPECT_EQ(qb::check_command(key, bridge.commands().granted(key), "main", true),
                  "Command " + std::string(key) + " not allowed by ACL");
    }
}

}  // namespace
