// The desktop rules of the host: the tray menu and its actions, the close
// rule, the deep-link command-line rule and state, the URL-scheme
// registration files and the single-instance message. They act through the
// platform interfaces (core/platform.h) and need no toolkit.
#pragma once

#include "core/platform.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// ---- tray and windows ---------------------------------------------------------

// The tray menu, in order (an empty id is a separator), and the icon's tooltip.
const std::vector<TrayMenuItem>& tray_menu();
const std::string& tray_tooltip();

// A close request on `main` hides it; other windows close.
bool close_hides(const std::string& label);

// ---- deep links -----------------------------------------------------------------

// The URL's standard text form if `text` parses as an absolute URL; the scheme
// is lower-cased. Nothing when it does not parse.
std::optional<std::string> normalise_url(const std::string& text);

// The command-line rule: args[0] is the program path; exactly one further
// argument that is a URL of one of `schemes` yields a one-element list.
std::optional<std::vector<std::string>> deep_link_from_args(const std::vector<std::string>& args,
                                                            const std::vector<std::string>& schemes);

// The deep-link plugin's state, owned here and nowhere else: the schemes and
// the current URL list (nothing until a start-up or later launch carries a link).
class DeepLinks {
  public:
    explicit DeepLinks(std::vector<std::string> schemes = {}) : schemes_(std::move(schemes)) {}
    // Applies the command-line rule; a match replaces the current list and is returned.
    std::optional<std::vector<std::string>> apply_args(const std::vector<std::string>& args);
    const std::optional<std::vector<std::string>>& current() const { return current_; }
    const std::vector<std::string>& schemes() const { return schemes_; }

  private:
    std::vector<std::string> schemes_;
    std::optional<std::vector<std::string>> current_;
};

inline constexpr unsigned kStartupDeepLinkDelayMs = 1500;

// What the tray, the start-up link and a later launch do, over the platform's
// windows and process and the host's event emitter.
class DesktopRules {
  public:
    using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;
    DesktopRules(WindowSystem& windows, ProcessControl& process, Emit emit, DeepLinks& links)
        : windows_(windows), process_(process), emit_(std::move(emit)), links_(links) {}

    // Shows and then focuses `main`; nothing else (no un-minimise).
    void show_and_focus_main();
    void on_tray_left_click() { show_and_focus_main(); }
    void on_tray_menu(const std::string& id);
    // The start-up arguments: a link becomes the current list; the caller
    // delivers it with deliver_startup_links after kStartupDeepLinkDelayMs.
    void on_startup(const std::vector<std::string>& argv) { links_.apply_args(argv); }
    void deliver_startup_links();
    // A later launch handed over: the rule, deep-link-received for a match,
    // then show and focus `main`.
    void on_second_launch(const std::vector<std::string>& argv);

  private:
    WindowSystem& windows_;
    ProcessControl& process_;
    Emit emit_;
    DeepLinks& links_;
};

// ---- URL-scheme registration (freedesktop) ----------------------------------------

// Quotes one argument for a desktop entry's Exec key (reserved characters in
// double quotes, with ", `, $ and \ escaped), then escapes the backslashes
// again as the key's string value requires.
std::string quote_exec_arg(const std::string& arg);

struct SchemeRegistration {
    std::string data_home;     // $XDG_DATA_HOME (or ~/.local/share)
    std::string config_home;   // $XDG_CONFIG_HOME (or ~/.config)
    std::string executable;    // absolute path of the running executable
    std::string identifier;    // com.quillarbent.app
    std::string product_name;  // Quillarbent
    std::vector<std::string> schemes;
    // PNG icons by pixel size, installed as <data_home>/icons/hicolor/<n>x<n>/apps/<identifier>.png.
    std::vector<std::pair<int, std::string>> icons;
};

// Writes <data_home>/applications/<identifier>.desktop (naming the icon), the
// icons, and makes the entry the default handler of x-scheme-handler/<scheme>
// in <config_home>/mimeapps.list, keeping every other line of that file.
// Returns an error text, or nothing on success.
std::optional<std::string> register_schemes(const SchemeRegistration& reg);

// ---- single instance ----------------------------------------------------------------

// What a later launch hands to the running instance.
struct Launch {
    std::vector<std::string> args;  // program path first
    std::string cwd;
};
inline constexpr std::size_t kMaxLaunchBytes = 64 * 1024;
inline constexpr std::size_t kMaxLaunchArgs = 64;

// A launch on the wire: NUL-separated cwd then args. Decoding refuses more than
// kMaxLaunchBytes or kMaxLaunchArgs, and a launch without a program path.
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(const std::string& bytes);

}  // namespace qb
