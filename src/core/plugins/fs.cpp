// fs: writing an exported file inside the write scope.
#include "core/assets.h"
#include "core/plugins/plugins.h"

#include "base/fd.h"
#include "base/files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace qb::plugins {

namespace {

// Opens `target.path` but names `shown`, the path as the page gave it, in the error text.
std::optional<std::string> write_whole_file(const FsScope::Target& target, const std::string& shown,
                                            const std::string& bytes) {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    // With O_NOFOLLOW the open fails when the last path component is a symbolic link; a file the
    // user picked in the dialog may be one.
    if (!target.picked) flags |= O_NOFOLLOW;
    UniqueFd fd(::open(target.path.c_str(), flags, 0644));
    // The steps run in order and stop at the first failure. Closing is checked too, as some file
    // systems report a write error only then; `release` gives up ownership first, so the
    // descriptor is not closed twice.
    if (!fd.valid() || !write_all(fd.get(), bytes) || ::close(fd.release()) != 0)
        return "failed to write " + shown + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

void register_fs(Bridge& bridge, HostServices& s) {
    CommandRegistry& c = bridge.commands();
    c.add("plugin:fs|write_file", [&scope = s.fs_scope](const Invocation& inv, Reply r) {
        auto h = inv.headers.find("path");
        if (h == inv.headers.end()) return r.reject("missing path header");
        // Decoding comes before the scope check, so the check sees the real characters: `%2E%2E/x`
        // is judged as `../x`.
        std::string path = percent_decode(h->second);
        auto checked = scope.check_write(path);
        if (auto* err = std::get_if<std::string>(&checked)) return r.reject(*err);
        // A call without a body writes an empty file.
        if (auto err = write_whole_file(std::get<FsScope::Target>(checked), path, inv.body.value_or("")))
            return r.reject(*err);
        r.resolve();
    });
    // Granted by the permission set; the two scope names match no command.
    c.grant_unserved({"plugin:fs|copy_file", "plugin:fs|create", "plugin:fs|exists", "plugin:fs|ftruncate",
                      "plugin:fs|mkdir", "plugin:fs|read_dir", "plugin:fs|read_file", "plugin:fs|read_text_file",
                      "plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next", "plugin:fs|remove",
                      "plugin:fs|rename", "plugin:fs|scope-app-index", "plugin:fs|scope-app-recursive",
                      "plugin:fs|truncate", "plugin:fs|write", "plugin:fs|write_text_file"});
}

}  // namespace qb::plugins
