/*
 * Finds out whether a newer build is on offer, then downloads, verifies and installs it. check()
 * turns the manifest into an UpdateOffer, and downloadAndInstall() takes that offer in a separate
 * call; the address and signature travel inside it, since neither method changes the Updater. The
 * package is streamed into a private folder and reaches the installer only after its signature has
 * been verified with the key from the settings. An exception at any step unwinds through the
 * folder's destructor, which deletes the download.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "update/error.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace qb::update {
namespace {

// A folder only this user can enter (mode 0700), removed with everything in it.
class PrivateFolder {
  public:
    explicit PrivateFolder(const std::filesystem::path& root) {
        std::error_code ec;
        // ec can only be set when root is empty, as the system folder is not asked for otherwise.
        std::filesystem::path base = root.empty() ? std::filesystem::temp_directory_path(ec) : root;
        if (ec) throw UpdateError("downloading the update failed: no temporary folder");
        std::string tmpl = (base / "quillarbent-update-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer
        // ending in a null byte.
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr)
            throw UpdateError("downloading the update failed: cannot create a folder in " + base.string() + " (" +
                              std::strerror(errno) + ")");
        path_ = name.data();
    }
    ~PrivateFolder() {
        // The error_code overload keeps the destructor from throwing, which during unwinding would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

SemVer runningVersion(const std::string& text) {
    auto v = SemVer::parse(text);
    if (!v) throw UpdateError("the running version \"" + text + "\" is not a semantic version");
    return *v;
}

}  // namespace

nlohmann::json UpdateOffer::toJson() const {
    // The address and the signature are left out of what the page receives.
    return {{"version", version}, {"date", date}, {"body", body}, {"currentVersion", currentVersion}};
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<Installer> installer)
    : settings_(std::move(settings)), installer_(std::move(installer)) {
    // Filled in once here, so check() can use the platform as the manifest key directly.
    if (settings_.platform.empty()) settings_.platform = std::string(currentPlatform());
}

std::optional<UpdateOffer> Updater::check() const {
    if (settings_.endpoint.empty()) throw UpdateError("checking for updates failed: this build has no update address");
    if (settings_.publicKey.empty()) throw UpdateError("checking for updates failed: this build has no update key");
    const SemVer current = runningVersion(settings_.currentVersion);
    MinisignPublicKey::parse(settings_.publicKey);  // a bad built-in key fails here, before any download
    if (!isHttpsUrl(settings_.endpoint))
        throw UpdateError("checking for updates failed: the update address is not https: " + settings_.endpoint);

    // Works on a copy, so the tighter manifest limits do not apply to the package download.
    HttpsOptions opts = settings_.https;
    // The smaller limit wins: by default a manifest may have at most 1 << 20 = 1048576 bytes, or
    // fewer if the https settings say so.
    opts.maxBytes = std::min(opts.maxBytes, settings_.maxManifestBytes);
    opts.totalTimeoutSeconds = std::min(opts.totalTimeoutSeconds, settings_.manifestTimeoutSeconds);
    const std::string text = HttpsClient(opts).get(settings_.endpoint, "checking for updates");
    UpdateManifest m = parseManifest(text, settings_.platform);
    // An equal or older version gives no offer. Build metadata does not count, so 0.4.17+build.2
    // is not offered to 0.4.17.
    if (!isNewer(m.version, current)) return std::nullopt;

    UpdateOffer offer;
    offer.version = m.versionText;
    offer.date = m.pubDate;
    offer.body = m.notes;
    offer.currentVersion = settings_.currentVersion;
    offer.url = m.url;
    offer.signature = m.signature;
    return offer;
}

void Updater::downloadAndInstall(const UpdateOffer& offer, const UpdateEventSink& onEvent) const {
    // Key and signature are parsed first, so a malformed one fails before any download or event.
    const MinisignPublicKey key = MinisignPublicKey::parse(settings_.publicKey);
    const MinisignSignature sig = MinisignSignature::parse(offer.signature);
    // A null installer is accepted until this point, so check() works without one.
    if (!installer_) throw UpdateError("installing updates is not supported on this system");

    // Declared outside the block below so that it outlives the file handle. The package exists
    // only until this method ends, so install() must be done with it when it returns.
    PrivateFolder folder(settings_.tempRoot);
    const std::filesystem::path package = folder.path() / "package";
    {
        // O_EXCL and O_NOFOLLOW make the call fail if the name is already taken, even by a
        // symbolic link. O_CLOEXEC keeps the handle out of programs started meanwhile.
        int fd = ::open(package.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw UpdateError(std::string("downloading the update failed: cannot create the package file (") +
                              std::strerror(errno) + ")");
        // Closes the file at the end of the block, before it is verified, and also when the
        // download throws.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        DownloadSink sink;
        sink.started = [&](std::optional<std::uint64_t> length) {
            // Starts as an empty object, so data is {} and not null when the length is unknown.
            nlohmann::json data = nlohmann::json::object();
            if (length) data["contentLength"] = *length;
            onEvent({{"event", "Started"}, {"data", data}});
        };
        sink.chunk = [&](const char* data, std::size_t len) {
            // The loop counts len down to 0, so the size is kept for the event.
            const std::size_t chunkLength = len;
            while (len > 0) {
                // write() may take only part of the data: if 10000 of 16384 bytes are written, the
                // next pass continues with the remaining 6384.
                ssize_t n = ::write(fd, data, len);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw UpdateError(std::string("downloading the update failed: cannot write the package (") +
                                      std::strerror(errno) + ")");
                }
                data += n;
                len -= static_cast<std::size_t>(n);
            }
            onEvent({{"event", "Progress"}, {"data", {{"chunkLength", chunkLength}}}});
        };
        HttpsClient(settings_.https).download(offer.url, "downloading the update", sink);
    }
    // Means only that the download is complete; verification and installation can still fail after
    // it.
    onEvent({{"event", "Finished"}});

    // Throws on a mismatch, so install() is not reached with a package that fails the check.
    verifyMinisignFile(package, sig, key);
    installer_->install(package);
}

}  // namespace qb::update
