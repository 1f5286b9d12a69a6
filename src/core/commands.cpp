/*
 * Holds the checks for window labels and page addresses, the store flush that precedes an exit,
 * and the one place where the built-in plugins are attached to a bridge.
 */
#include "core/commands.h"

#include "core/plugins/plugins.h"

#include <iostream>

namespace qb {

bool valid_window_label(std::string_view label) {
    return valid_event_name(label);
}

std::optional<std::string> app_relative_url(std::string_view url) {
    if (url.empty()) return std::string("/");
    if (url.substr(0, 2) == "//" || url.find('\\') != std::string_view::npos) return std::nullopt;
    // A scheme is letters, digits, "+", "-", "." before the first ":" that
    // comes ahead of any "/", "?" or "#".
    auto colon = url.find(':');
    auto stop = url.find_first_of("/?#");
    if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) return std::nullopt;
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    std::string out(url);
    if (out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

void flush_before_exit(HostServices& services) {
    // A failed flush is only printed, so it does not stop the exit.
    if (auto err = services.stores.flush_all()) std::cerr << "quillarbent: " << *err << "\n";
}

void register_builtin_commands(Bridge& bridge, HostServices& s) {
    for (auto* register_plugin :
         {plugins::register_path, plugins::register_event, plugins::register_window, plugins::register_webview,
          plugins::register_app, plugins::register_resources, plugins::register_image, plugins::register_menu,
          plugins::register_tray, plugins::register_shell, plugins::register_opener, plugins::register_deep_link,
          plugins::register_store, plugins::register_dialog, plugins::register_fs, plugins::register_process})
        register_plugin(bridge, s);
}

}  // namespace qb
