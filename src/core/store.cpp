#include "core/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qb {

namespace fs = std::filesystem;

std::variant<fs::path, std::string> resolve_store_path(const fs::path& root, std::string_view relative) {
    auto refuse = [&] { return std::string("invalid store path: ") + std::string(relative); };
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) return refuse();
    fs::path out = root;
    std::size_t i = 0;
    bool any = false;
    while (i <= relative.size()) {
        std::size_t j = relative.find('/', i);
        if (j == std::string_view::npos) j = relative.size();
        std::string_view part = relative.substr(i, j - i);
        if (part == "..") return refuse();
        if (!part.empty() && part != ".") {
            out /= std::string(part);
            any = true;
        }
        i = j + 1;
    }
    if (!any || relative.back() == '/') return refuse();
    return out;
}

static std::string errno_text(const char* what, const fs::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

static std::optional<std::string> make_private_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::path cur;
    for (const auto& part : dir) {
        cur /= part;
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return errno_text("cannot create folder", cur);
    }
    if (::chmod(dir.c_str(), 0700) != 0) return errno_text("cannot set the mode of", dir);
    return std::nullopt;
}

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

std::optional<std::string> write_file_atomic(const fs::path& path, std::string_view text) {
    fs::path dir = path.parent_path();
    if (auto err = make_private_dirs(dir)) return err;
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (dir / name).string();
    int fd = ::mkstemp(tmpl.data());  // created 0600
    if (fd < 0) return errno_text("cannot create a temporary file in", dir);
    if (!write_all(fd, text) || ::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        std::string err = errno_text("cannot write", path);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return err;
    }
    ::close(fd);
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        std::string err = errno_text("cannot replace", path);
        ::unlink(tmpl.c_str());
        return err;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return std::nullopt;
}

std::optional<ordered_json> Store::get(const std::string& key) const {
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> Store::set(const std::string& key, ordered_json value) {
    data_[key] = std::move(value);
    return save();
}

std::optional<std::string> Store::remove(const std::string& key, bool& existed) {
    existed = data_.erase(key) > 0;
    if (!existed) return std::nullopt;
    return save();
}

std::optional<std::string> Store::save() {
    dirty_ = true;
    if (auto err = write_file_atomic(file_, serialize())) return "failed to save store " + name_ + ": " + *err;
    dirty_ = false;
    return std::nullopt;
}

std::variant<std::shared_ptr<Store>, std::string> StoreRegistry::load(std::string_view relative,
                                                                      const ordered_json& defaults) {
    auto resolved = resolve_store_path(root_, relative);
    if (auto* err = std::get_if<std::string>(&resolved)) return *err;
    fs::path file = std::get<fs::path>(resolved);
    const std::string key = file.lexically_normal().string();
    if (auto it = stores_.find(key); it != stores_.end()) return it->second;

    ordered_json data = defaults.is_object() ? defaults : ordered_json::object();
    std::error_code ec;
    bool exists = fs::exists(file, ec);
    if (ec) return "failed to load store " + std::string(relative) + ": " + ec.message();
    std::ifstream in(file, std::ios::binary);
    if (exists && !in) return "failed to load store " + std::string(relative) + ": the file cannot be read";
    if (exists) {
        std::stringstream buf;
        buf << in.rdbuf();
        // A damaged file is reported and left as it is, never overwritten.
        ordered_json parsed = ordered_json::parse(buf.str(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return "failed to load store " + std::string(relative) + ": the file is not a JSON object";
        data = std::move(parsed);
    }
    auto store = std::make_shared<Store>(file, std::string(relative), std::move(data));
    stores_.emplace(key, store);
    return store;
}

std::optional<std::string> StoreRegistry::flush_all() {
    std::optional<std::string> first;
    for (auto& [_, store] : stores_) {
        if (!store->dirty()) continue;
        if (auto err = store->save(); err && !first) first = err;
    }
    return first;
}

}  // namespace qb
