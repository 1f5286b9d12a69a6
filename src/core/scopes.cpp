/*
 * Decides whether a path or URL sent by a page may be written or opened, and words the refusals.
 * check_write normalises the text, accepts an exact match among the picked files, and otherwise
 * resolves links in the parent folder before comparing it with the downloads folder. The URL
 * checks keep no state and look only at the text.
 */
#include "core/scopes.h"

#include "base/paths.h"

#include <climits>
#include <cstdlib>
#include <regex>
#include <vector>

namespace qb {

namespace fs = std::filesystem;

std::string forbidden_path_error(std::string_view path) {
    return "forbidden path: " + std::string(path);
}

std::string opener_refused_error(std::string_view url) {
    return "Not allowed to open url " + std::string(url);
}

std::string opener_with_refused_error() {
    return "Not allowed to open with a named program";
}

std::string shell_refused_error(std::string_view path) {
    return "Not allowed to open path " + std::string(path);
}

std::optional<fs::path> normalize_absolute(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    auto segments = path_segments(path);
    if (!segments) return std::nullopt;
    fs::path out("/");
    for (auto part : *segments) out /= std::string(part);
    return out;
}

bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        // Whole components are compared, so /d/files2 is outside /d/files although the text starts
        // the same. A path that ends first lies above the root.
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

static std::optional<fs::path> real_path(const fs::path& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return fs::path(buf);
}

void FsScope::allow_picked_file(std::string_view path) {
    if (auto n = normalize_absolute(path)) picked_.insert(n->string());
}

std::variant<FsScope::Target, std::string> FsScope::check_write(std::string_view path) const {
    auto normal = normalize_absolute(path);
    if (!normal) return forbidden_path_error(path);
    // Picks are matched as normalised text with no links resolved, so /d/./a finds a pick of /d/a.
    if (picked_.count(normal->string())) return Target{*normal, true};

    fs::path name = normal->filename();
    if (name.empty()) return forbidden_path_error(path);
    // The file itself may not exist yet, so only its folder is resolved. If /d/x links to /e, then
    // /d/x/f becomes /e/f and fails the root test; a missing folder is refused.
    auto parent = real_path(normal->parent_path());
    if (!parent) return forbidden_path_error(path);
    // The root is resolved as well, or a downloads folder reached through a link would never match
    // the resolved parent.
    fs::path root = real_path(downloads_).value_or(downloads_.lexically_normal());
    fs::path target = *parent / name;
    if (!is_within(target, root)) return forbidden_path_error(path);
    return Target{target, false};
}

bool url_has_origin(std::string_view url, std::string_view origin) {
    if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
    if (url.size() == origin.size()) return true;
    char next = url[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

bool opener_url_allowed(std::string_view url) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (url.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

bool shell_open_allowed(std::string_view path) {
    static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(path.begin(), path.end(), rule);
}

}  // namespace qb
