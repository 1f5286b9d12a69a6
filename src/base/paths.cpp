/*
 * Splits slash-separated text into checked segments, and looks up the running program's file once,
 * keeping the answer for the life of the process.
 */
#include "base/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qb {

// The segments are views into the caller's text, which must outlive them.
std::optional<std::vector<std::string_view>> path_segments(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> out;
    std::size_t i = 0;
    // With "<=" the empty tail gets its round too: for "a/", i reaches 2, the empty part is
    // dropped, and i becomes 3.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return out;
}

std::filesystem::path running_executable() {
    // Set by the first call, even one made from another file's static initialiser.
    static const std::filesystem::path path = [] {
#ifdef _WIN32
        std::wstring buf(32768, L'\0');
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        // A length equal to the buffer size means the path was cut short.
        if (n == 0 || n >= buf.size()) return std::filesystem::path();
        buf.resize(n);
        return std::filesystem::path(buf);
#else
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : p;
#endif
    }();
    return path;
}

// Read while the program starts, before anything can replace the file.
[[maybe_unused]] static const std::filesystem::path kExecutableAtStart = running_executable();

}  // namespace qb
