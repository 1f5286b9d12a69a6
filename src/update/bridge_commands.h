// The updater's page commands on the host bridge:
//   plugin:updater|check                 -> null or {rid, version, date, body, currentVersion}
//   plugin:updater|download_and_install  {rid, onEvent: channel} -> null once installed
// Network work runs on worker threads; answers, channel messages and update
// handles go through the bridge on the main thread. Handles belong to the
// calling window (freed by plugin:resources|close or when the window closes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/bridge.h"
#include "update/updater.h"

namespace qb::update {

// The updater of this build: the first manifest address of `endpoints`, the
// Base64 public key, the running version, installing over the running
// executable. Make it at start-up: the executable's path is read then.
std::shared_ptr<const Updater> makeBuildUpdater(const std::vector<std::string>& endpoints, std::string publicKey,
                                                std::string currentVersion);

// Registers both commands on `bridge`. Call once, on the main thread, after
// the bridge exists. In-flight transfers are abandoned when the bridge's
// command table goes away.
void registerUpdaterCommands(qb::Bridge& bridge, std::shared_ptr<const Updater> updater);

}  // namespace qb::update
