// A host that records what the desktop rules ask of it, in order.
#pragma once

#include "desktop.h"

#include <string>
#include <vector>

namespace qb::desktop {

struct RecordingHost : HostControl {
  std::vector<std::string> calls;
  void showWindow(const std::string &l) override { calls.push_back("show " + l); }
  void focusWindow(const std::string &l) override { calls.push_back("focus " + l); }
  void hideWindow(const std::string &l) override { calls.push_back("hide " + l); }
  void emitToAll(const std::string &e, const std::string &p) override { calls.push_back("emit " + e + " " + p); }
  void exitApp(int s) override { calls.push_back("exit " + std::to_string(s)); }
};

}  // namespace qb::desktop
