// The program's start-up, shared by the process entry and by test programs
// that run the same start-up over a page of their own.
#pragma once

#include "app/desktop_integration.h"
#include "core/assets.h"
#include "gtk/host.h"

#include <functional>

namespace qb {

struct RunHooks {
    // Called once the setup hook has succeeded, before the main loop runs.
    std::function<void(GtkHost&, DesktopIntegration&)> after_setup;
};

// Builds the configuration, claims the single instance (a later launch hands
// its arguments over and returns 0 here), starts the host over `assets`, runs
// the setup hook and the main loop. Returns the process's exit status.
int run_app(int argc, char** argv, const AssetTable& assets, const RunHooks& hooks = {});

}  // namespace qb
