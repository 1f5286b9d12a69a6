/*
 * Swaps the program's executable for a downloaded package, so that the target path names either
 * the complete old file or the complete new one. install() resolves the target, checks the
 * package's first bytes, copies the package to a temporary file in the same folder and renames
 * that over the target. Once the temporary file exists, a single catch block removes it on failure
 * and passes the error on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/files.h"
#include "base/paths.h"
#include "update/error.h"
#include "update/installer.h"

namespace qb::update {
namespace {

constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

[[noreturn]] void fail(const std::string& what, int err) {
    throw UpdateError("installing the update failed: " + what + " (" + std::strerror(err) + ")");
}

}  // namespace

ExecutableReplacer::ExecutableReplacer(std::filesystem::path target) : target_(std::move(target)) {}

void ExecutableReplacer::install(const std::filesystem::path& package) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(target_, ec);
    if (ec) throw UpdateError("installing the update failed: the program file " + target_.string() + " is missing");

    // O_NOFOLLOW makes the open fail if the package path itself is a symbolic link.
    UniqueFd in(::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) fail("cannot read the downloaded package", errno);
    char magic[4] = {};
    // pread leaves the file offset at 0, so the copy loop below still starts with these four
    // bytes. A package shorter than that is refused here too.
    if (::pread(in.get(), magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
        std::string_view(magic, sizeof magic) != kElfMagic)
        throw UpdateError("installing the update failed: the package is not a Linux executable");

    std::string stagedName = ".";
    stagedName += target.filename().string();
    stagedName += ".update-XXXXXX";
    std::string staged = (target.parent_path() / stagedName).string();
    std::vector<char> name(staged.begin(), staged.end());
    name.push_back('\0');
    // The file goes in the target's own folder because rename() cannot cross file systems.
    // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-ended copy.
    UniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0) fail("cannot create a file in " + target.parent_path().string(), errno);
    staged.assign(name.data());

    try {
        std::vector<char> buf(1 << 16);
        while (true) {
            ssize_t n = ::read(in.get(), buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("cannot read the downloaded package", errno);
            }
            if (n == 0) break;
            if (!write_all(out.get(), std::string_view(buf.data(), static_cast<std::size_t>(n))))
                fail("cannot write " + staged, errno);
        }
        // mkostemp creates the file without execute permission.
        if (::fchmod(out.get(), 0755) != 0) fail("cannot set the mode of " + staged, errno);
        // The data must be on disk before the rename, or a crash could leave the program's name on
        // an incomplete file.
        if (::fsync(out.get()) != 0) fail("cannot sync " + staged, errno);
        // release() gives up ownership first, so the UniqueFd does not close the descriptor a
        // second time.
        if (::close(out.release()) != 0) fail("cannot close " + staged, errno);
        if (::rename(staged.c_str(), target.c_str()) != 0) fail("cannot replace " + target.string(), errno);
    } catch (...) {
        ::unlink(staged.c_str());
        throw;
    }

    // The new file is in place; make the rename itself durable.
    UniqueFd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the program has already been replaced by now.
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::unique_ptr<Installer> makePlatformInstaller(const std::filesystem::path& executable) {
    return std::make_unique<ExecutableReplacer>(executable);
}

}  // namespace qb::update
