/*
 * Replaces a file so that a reader finds either the old content or the new, not a mixture. The
 * folder is made first; the text then goes to a temporary file beside the target, which gets its
 * mode, is synced and is renamed into place. Errors are reported as text built from errno, so that
 * text has to be formed before another system call can change errno.
 */
#include "base/files.h"

#include "base/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const char* what, const fs::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

std::optional<std::string> make_dirs(const fs::path& dir, FolderMode folders) {
    const unsigned mode = folders == FolderMode::Private ? 0700 : 0755;
    fs::path cur;
    // Creates one level at a time: "a/b" makes "a", then "a/b". Levels that exist already are
    // accepted.
    for (const auto& part : dir) {
        cur /= part;
        if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return errno_text("cannot create folder", cur);
    }
    // mkdir obeys the umask and leaves an existing folder's mode alone, so the file's own folder
    // is set explicitly. Existing parents keep their modes.
    if (folders == FolderMode::Private && ::chmod(dir.c_str(), mode) != 0)
        return errno_text("cannot set the mode of", dir);
    return std::nullopt;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> write_file_atomic(const fs::path& path, std::string_view text, unsigned mode,
                                             FolderMode folders) {
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (auto err = make_dirs(dir, folders)) return err;
    // Built piece by piece: GCC 12 warns (wrongly) about one long concatenation.
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    // mkstemp writes the unique name into this string. The same folder is used because rename
    // cannot cross file systems.
    std::string tmpl = (dir / name).string();
    UniqueFd fd(::mkstemp(tmpl.data()));  // created 0600
    if (!fd.valid()) return errno_text("cannot create a temporary file in", dir);
    if (!write_all(fd.get(), text) || ::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
        // Taken before unlink, which may overwrite errno.
        std::string err = errno_text("cannot write", path);
        ::unlink(tmpl.c_str());
        return err;
    }
    fd.reset();
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        std::string err = errno_text("cannot replace", path);
        ::unlink(tmpl.c_str());
        return err;
    }
    UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the folder makes the rename itself survive a power loss. A failure here is ignored,
    // as the new file is already in place.
    if (dfd.valid()) ::fsync(dfd.get());
    return std::nullopt;
}

}  // namespace qb
