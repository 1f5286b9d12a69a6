// Platform services the host core needs, each behind a small interface so the
// Linux implementations (src/gtk) can be swapped for another platform's and
// unit tests can inject fakes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct WindowOptions {
    std::string label;
    std::string url = "/";  // app-relative
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool resizable = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool visible = true;
    bool focus = true;
};

struct WindowState {
    std::string title;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool always_on_top = false;
    bool resizable = true;
    int inner_width = 0, inner_height = 0;
    int outer_width = 0, outer_height = 0;
    double scale_factor = 1.0;
};

// The windows and their web views.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    virtual std::vector<std::string> labels() const = 0;
    // Returns an error text, or nothing once the window exists.
    virtual std::optional<std::string> create(const WindowOptions& options) = 0;
    // Each returns false when no window has that label.
    virtual bool show(const std::string& label) = 0;
    virtual bool hide(const std::string& label) = 0;
    virtual bool unminimize(const std::string& label) = 0;
    virtual bool set_focus(const std::string& label) = 0;
    virtual bool close(const std::string& label) = 0;  // destroys the window
    virtual bool set_always_on_top(const std::string& label, bool on) = 0;
    virtual std::optional<WindowState> state(const std::string& label) const = 0;
    // Calls callback `id` in the window's page with the JSON text `json`.
    // Calls to one window arrive in the order they were made.
    virtual void deliver(const std::string& label, std::int64_t id, const std::string& json) = 0;
    // Opens the window's web inspector (development builds only).
    virtual void show_inspector(const std::string& label) = 0;
};

// Opens a URL with the user's default handler: the URL is passed as one
// argument, never through a shell. Returns an error text on failure.
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    virtual std::optional<std::string> open(const std::string& url) = 0;
};

struct SaveDialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogOptions {
    std::string default_path;
    std::vector<SaveDialogFilter> filters;
    std::string title;
};

// The native save dialog. `done` gets the chosen absolute path, or nothing on cancel.
class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    virtual void run(const std::string& parent_label, const SaveDialogOptions& options,
                     std::function<void(std::optional<std::string>)> done) = 0;
};

// Ending or replacing the process. Callers flush their state first.
class ProcessControl {
  public:
    virtual ~ProcessControl() = default;
    virtual void exit(int code) = 0;
    // Replaces the running program with a fresh start of itself; returns an
    // error text only if that fails.
    virtual std::optional<std::string> restart() = 0;
};

// One running instance per user: a later launch hands its arguments over.
class SingleInstance {
  public:
    virtual ~SingleInstance() = default;
    using Handler = std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;
    // True when this process is the primary instance; otherwise the arguments
    // were handed to the running one and this process should end.
    virtual bool acquire(const std::vector<std::string>& argv, Handler on_second_launch) = 0;
    // Gives the instance up (before a restart replaces the process).
    virtual void release() = 0;
    // Takes the claim back after a release, when the restart could not start
    // the new program. False when it cannot be taken back.
    virtual bool reclaim() = 0;
};

struct TrayMenuItem {
    std::string id;  // empty for a separator
    std::string text;
};

// Notification-area icon with a menu; `on_menu` gets the chosen entry's id.
class Tray {
  public:
    virtual ~Tray() = default;
    virtual std::optional<std::string> create(const std::string& tooltip, const std::vector<TrayMenuItem>& menu,
                                              std::function<void(const std::string& item_id)> on_menu,
                                              std::function<void()> on_left_click) = 0;
};

}  // namespace qb
