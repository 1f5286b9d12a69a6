// Desktop integration of the host: the tray menu and its actions, the window
// close rule, the deep-link command-line rule, URL-scheme registration and the
// single-instance hand-over. Platform pieces sit behind small interfaces so the
// rules can be tested with fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::desktop {

// ---- tray -------------------------------------------------------------------

struct MenuEntry {
  std::string id;    // empty for a separator
  std::string text;  // empty for a separator
  bool separator() const { return id.empty(); }
};

// The tray menu, in order.
const std::vector<MenuEntry> &trayMenu();
// The tray icon's tooltip.
const std::string &trayTooltip();

// What the tray and window rules may do to the host. Results are ignored.
class HostControl {
 public:
  virtual ~HostControl() = default;
  virtual void showWindow(const std::string &label) = 0;   // no-op if absent
  virtual void focusWindow(const std::string &label) = 0;  // no-op if absent
  virtual void hideWindow(const std::string &label) = 0;
  virtual void emitToAll(const std::string &event, const std::string &payloadJson) = 0;
  virtual void exitApp(int status) = 0;
};

// Shows and then focuses `main`; nothing else (no un-minimise).
void showAndFocusMain(HostControl &host);

enum class MouseButton { Left, Right, Middle };
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind;
  MouseButton button = MouseButton::Left;
};

void handleTrayIconEvent(HostControl &host, const TrayIconEvent &event);
void handleTrayMenuEvent(HostControl &host, const std::string &id);

// ---- deep links ---------------------------------------------------------------

// The URL's standard text form if `text` parses as an absolute URL; the scheme
// is lower-cased. nullopt when it does not parse.
std::optional<std::string> normaliseUrl(const std::string &text);

// The command-line rule: args[0] is the program path; exactly one further
// argument that is a URL of one of `schemes` yields a one-element list.
std::optional<std::vector<std::string>> deepLinkFromArgs(const std::vector<std::string> &args,
                                                         const std::vector<std::string> &schemes);

// ---- URL-scheme registration (freedesktop) -------------------------------------

// Quotes one argument for a desktop entry's Exec key (reserved characters in
// double quotes, with ", `, $ and \ escaped), then escapes the backslashes
// again as the key's string value requires.
std::string quoteExecArg(const std::string &arg);

struct SchemeRegistration {
  std::string dataHome;     // $XDG_DATA_HOME (or ~/.local/share)
  std::string configHome;   // $XDG_CONFIG_HOME (or ~/.config)
  std::string executable;   // absolute path of the running executable
  std::string identifier;   // com.quillarbent.app
  std::string productName;  // Quillarbent
  std::vector<std::string> schemes;
};

// Writes <dataHome>/applications/<identifier>.desktop and makes it the default
// handler of x-scheme-handler/<scheme> in <configHome>/mimeapps.list, keeping
// every other line of that file. Returns an error text, or nullopt on success.
std::optional<std::string> registerSchemes(const SchemeRegistration &reg);

// ---- single instance -------------------------------------------------------------

// A per-user claim on being the running instance, through a Unix socket in a
// 0700 folder. Only peers of the same user are heard; messages are capped.
class SingleInstance {
 public:
  static constexpr size_t kMaxMessageBytes = 64 * 1024;
  static constexpr size_t kMaxArgs = 64;
  // How long a later launch waits for the running instance to take its launch.
  static constexpr int kHandOverTimeoutSeconds = 10;

  struct Launch {
    std::vector<std::string> args;  // program path first
    std::string cwd;
  };

  // runtimeDir: folder for the socket (created 0700 if missing).
  SingleInstance(std::string runtimeDir, std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // Becomes the running instance, or hands `launch` to the running one.
  enum class Outcome { Primary, HandedOver, Failed };
  Outcome acquire(const Launch &launch, std::string *error = nullptr);

  // The listening socket (Primary only), to watch for readability.
  int listenFd() const { return listenFd_; }
  // Accepts and reads one waiting connection; nullopt if the peer is another
  // user, sent too much, or sent something unreadable.
  std::optional<Launch> acceptOne();
  // Gives up the claim (closes and removes the socket), e.g. before a restart.
  void release();

  const std::string &socketPath() const { return path_; }

 private:
  std::string dir_, path_;
  int listenFd_ = -1;
};

// Encoding of a launch on the socket: NUL-separated cwd then args.
std::string encodeLaunch(const SingleInstance::Launch &launch);
std::optional<SingleInstance::Launch> decodeLaunch(const std::string &bytes);

}  // namespace qb::desktop
