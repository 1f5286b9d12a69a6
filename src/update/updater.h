// The self-update flow: check the manifest, download the package into a
// private folder, verify its Minisign signature, then install it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/https_client.h"
#include "update/installer.h"

namespace qb::update {

struct UpdaterSettings {
    std::string endpoint;        // https address of latest.json
    std::string publicKey;       // Base64 of the Minisign public-key file
    std::string currentVersion;  // the running program's version
    std::string platform;        // manifest key; empty = this build's platform
    HttpsOptions https;
    std::uint64_t maxManifestBytes = 1 << 20;
    long manifestTimeoutSeconds = 120;
    // Where the private download folder is made; empty = the system temp folder.
    std::filesystem::path tempRoot;
};

struct UpdateOffer {
    std::string version;
    std::string date;  // the manifest's pub_date
    std::string body;  // the manifest's notes
    std::string currentVersion;
    std::string url;
    std::string signature;  // .minisig text

    // What the page receives, without the handle's id.
    nlohmann::json toJson() const;
};

// One message on the download channel: {"event":"Started","data":{"contentLength":N}},
// {"event":"Progress","data":{"chunkLength":n}} or {"event":"Finished"}.
using UpdateEventSink = std::function<void(const nlohmann::json& message)>;

class Updater {
  public:
    Updater(UpdaterSettings settings, std::shared_ptr<Installer> installer);

    // An offer when the manifest names a version strictly newer than the running
    // one, otherwise nothing. Throws UpdateError.
    std::optional<UpdateOffer> check() const;

    // Downloads the offered package, reports Started, one Progress per chunk and
    // Finished, verifies the signature and installs it. Throws UpdateError; on
    // failure nothing is installed and no temporary file remains.
    void downloadAndInstall(const UpdateOffer& offer, const UpdateEventSink& onEvent) const;

    const UpdaterSettings& settings() const { return settings_; }
    const std::shared_ptr<Installer>& installer() const { return installer_; }

  private:
    UpdaterSettings settings_;
    std::shared_ptr<Installer> installer_;
};

}  // namespace qb::update
