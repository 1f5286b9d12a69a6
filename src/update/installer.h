// Installing a verified update package.
//
// On Linux the package for "linux-x86_64" is the new executable file itself
// (the front end is embedded in it). It replaces the running executable
// atomically: the bytes are written to a new file beside it, synced, given
// mode 0755 and renamed over the old one, then the folder is synced. The
// running process keeps its old image until it restarts. A restart must start
// the file at qb::running_executable() (base/paths.h): "/proc/self/exe" keeps naming the old,
// replaced file, so starting that runs the old version again.
#pragma once

#include <filesystem>
#include <memory>

namespace qb::update {

class Installer {
  public:
    virtual ~Installer() = default;
    // Installs the package at `package`, whose signature has been checked.
    // Throws UpdateError; on failure the installed program is unchanged and no
    // file is left behind.
    virtual void install(const std::filesystem::path& package) = 0;
};

// Replaces `target` (the executable, symbolic links resolved) with the package.
class ExecutableReplacer final : public Installer {
  public:
    explicit ExecutableReplacer(std::filesystem::path target);
    void install(const std::filesystem::path& package) override;
    const std::filesystem::path& target() const { return target_; }

  private:
    std::filesystem::path target_;
};

// The installer for this platform, acting on `executable`.
std::unique_ptr<Installer> makePlatformInstaller(const std::filesystem::path& executable);

}  // namespace qb::update
