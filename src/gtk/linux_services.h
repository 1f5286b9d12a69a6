// Linux implementations of the platform services.
#pragma once

#include "core/platform.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace qb {

class GioUrlLauncher : public UrlLauncher {
  public:
    std::optional<std::string> open(const std::string& url) override;
};

// The user's folders: Downloads, and the app's data and cache folders.
class XdgKnownFolders {
  public:
    explicit XdgKnownFolders(std::string identifier) : identifier_(std::move(identifier)) {}
    std::filesystem::path downloads() const;
    std::filesystem::path app_data() const;
    std::filesystem::path app_cache() const;

  private:
    std::string identifier_;
};

class GtkSaveDialog : public SaveDialog {
  public:
    explicit GtkSaveDialog(std::function<GtkWindow*(const std::string&)> window_of, std::filesystem::path start_folder)
        : window_of_(std::move(window_of)), start_folder_(std::move(start_folder)) {}
    void run(const std::string& parent_label, const SaveDialogOptions& options,
             std::function<void(std::optional<std::string>)> done) override;

  private:
    std::function<GtkWindow*(const std::string&)> window_of_;
    std::filesystem::path start_folder_;
};

// Ends the main loop after `shutdown` ran (orderly quit), or replaces the
// process image with a fresh start.
class LinuxProcessControl : public ProcessControl {
  public:
    LinuxProcessControl(std::vector<std::string> argv, std::function<void(int)> shutdown)
        : argv_(std::move(argv)), shutdown_(std::move(shutdown)) {}
    void exit(int code) override { shutdown_(code); }
    std::optional<std::string> restart() override;
    // Why a restart would fail before anything is given up: the program file
    // is gone or cannot be run. Nothing when it can be tried.
    std::optional<std::string> check_restart() const;

  private:
    std::vector<std::string> argv_;
    std::function<void(int)> shutdown_;
};

}  // namespace qb
