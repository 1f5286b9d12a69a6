// Scopes that narrow what the granted commands may touch: the file-system
// write scope (Downloads plus files picked in a save dialog), the opener's
// URL scope and the shell's open rule.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace qb {

std::string forbidden_path_error(std::string_view path);
std::string opener_refused_error(std::string_view url);
std::string opener_with_refused_error();
std::string shell_refused_error(std::string_view path);

// Splits into components, drops "." and empty ones; nullopt when the path is
// not absolute, holds a NUL or any ".." component.
std::optional<std::filesystem::path> normalize_absolute(std::string_view path);

// True when `path` is `root` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

class FsScope {
  public:
    explicit FsScope(std::filesystem::path downloads) : downloads_(std::move(downloads)) {}

    // A path the user picked in the save dialog: that exact file, for the rest of the run.
    void allow_picked_file(std::string_view path);

    struct Target {
        std::filesystem::path path;  // what to open
        bool picked = false;         // the exact dialog file: its last component may be a link
    };
    // `path` as the page sent it, already percent-decoded. Returns the target or
    // the refusal text.
    std::variant<Target, std::string> check_write(std::string_view path) const;

  private:
    std::filesystem::path downloads_;
    std::set<std::string> picked_;
};

// True when `url` lies on `origin` ("scheme://host[:port]"): the origin itself
// or followed by "/", "?" or "#". An empty origin matches nothing.
bool url_has_origin(std::string_view url, std::string_view origin);

bool opener_url_allowed(std::string_view url);
bool shell_open_allowed(std::string_view path);

}  // namespace qb
