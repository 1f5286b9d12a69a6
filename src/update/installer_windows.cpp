// Windows installer (built only on Windows).
//
// The package for "windows-x86_64" is the new executable itself. A running
// .exe cannot be overwritten but it can be renamed, so the old file moves
// aside to "<name>.old" and the new one is moved into its place; if that last
// step fails the old file is moved back. The ".old" file is removed by the
// next installation (it stays locked while the old process runs).
#include <windows.h>

#include <fstream>
#include <random>
#include <string>

#include "update/error.h"
#include "update/installer.h"

namespace qb::update {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw UpdateError("installing the update failed: " + what + " (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

ExecutableReplacer::ExecutableReplacer(std::filesystem::path target) : target_(std::move(target)) {}

void ExecutableReplacer::install(const std::filesystem::path& package) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(target_, ec);
    if (ec) throw UpdateError("installing the update failed: the program file " + target_.string() + " is missing");
    {
        std::ifstream in(package, std::ios::binary);
        char magic[2] = {};
        if (!in.read(magic, 2) || magic[0] != 'M' || magic[1] != 'Z')
            throw UpdateError("installing the update failed: the package is not a Windows executable");
    }

    std::random_device rd;
    const std::filesystem::path staged =
        target.parent_path() / (L"." + target.filename().wstring() + L".update-" + std::to_wstring(rd()));
    const std::filesystem::path old = target.wstring() + L".old";
    DeleteFileW(old.c_str());  // left by the previous installation, if any

    if (!CopyFileW(package.c_str(), staged.c_str(), TRUE)) fail("cannot write " + staged.string());
    HANDLE h = CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!flushed) {
        DeleteFileW(staged.c_str());
        fail("cannot sync " + staged.string());
    }
    if (!MoveFileExW(target.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(staged.c_str());
        fail("cannot move " + target.string() + " aside");
    }
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        DeleteFileW(staged.c_str());
        SetLastError(err);
        fail("cannot replace " + target.string());
    }
    DeleteFileW(old.c_str());  // fails while the old program still runs; removed next time
}

std::unique_ptr<Installer> makePlatformInstaller(const std::filesystem::path& executable) {
    return std::make_unique<ExecutableReplacer>(executable);
}

}  // namespace qb::update
