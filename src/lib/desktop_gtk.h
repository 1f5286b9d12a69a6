// GTK side of the desktop integration: the tray icon (an XEmbed status icon),
// watching the single-instance socket from the main loop, and the deep-link
// state the host keeps (the current URL list and its delivery to pages).
#pragma once

#include "desktop.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb::desktop {

// The tray: icon, tooltip, menu (right button) and left-click action.
class Tray {
 public:
  virtual ~Tray() = default;
  // The status icon and its menu, for the window system and for tests.
  virtual GtkStatusIcon *statusIcon() const = 0;
  virtual GtkWidget *menu() const = 0;
};

// Creates the tray icon from a 32x32 RGBA image (4,096 bytes). Returns nullptr
// with *error set when the icon or the menu cannot be made.
std::unique_ptr<Tray> createGtkTray(HostControl &host, const std::vector<unsigned char> &rgba32x32, std::string *error);

// Watches the running instance's socket on the default main context and calls
// onLaunch on the main thread for every later launch heard.
void watchSingleInstance(SingleInstance &instance, std::function<void(const SingleInstance::Launch &)> onLaunch);

// The deep-link plugin's state: the current URL list (nothing, or a list).
class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  // Applies the command-line rule; a match replaces the current list and is
  // returned (the caller raises deep-link-received with it).
  std::optional<std::vector<std::string>> applyArgs(const std::vector<std::string> &args);
  std::optional<std::vector<std::string>> current() const;
  // JSON text of the current list, or "null".
  std::string currentJson() const;
  const std::vector<std::string> &schemes() const { return schemes_; }

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mu_;
  std::optional<std::vector<std::string>> current_;
};

// JSON array text of URL strings.
std::string urlListJson(const std::vector<std::string> &urls);

// Delivers the start-up URL list as deep-link-received after the start-up
// delay, on the main loop. Does nothing when there is no list.
inline constexpr unsigned kStartupDeepLinkDelayMs = 1500;
void scheduleStartupDeepLinks(HostControl &host, const DeepLinks &links);

// Handles a later launch in the running instance: the rule, then
// deep-link-received for a match, then show and focus `main`.
void handleSecondInstance(HostControl &host, DeepLinks &links, const SingleInstance::Launch &launch);

}  // namespace qb::desktop
