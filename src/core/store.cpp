/*
 * Loads, changes and saves JSON stores below one root folder. The registry turns a page's relative
 * path into a file, returns the store already open for it, or reads the file and keeps the new
 * store for later callers. Each change goes to memory first and then to disk; a failed write
 * leaves the store dirty, and flush_all tries those again.
 */
#include "core/store.h"

#include "base/files.h"
#include "base/paths.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qb {

namespace fs = std::filesystem;

std::variant<fs::path, std::string> resolve_store_path(const fs::path& root, std::string_view relative) {
    auto refuse = [&] { return std::string("invalid store path: ") + std::string(relative); };
    if (relative.empty() || relative.front() == '/' || relative.back() == '/') return refuse();
    auto segments = path_segments(relative);
    if (!segments || segments->empty()) return refuse();
    fs::path out = root;
    for (auto part : *segments) out /= std::string(part);
    return out;
}

std::optional<ordered_json> Store::get(const std::string& key) const {
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> Store::set(const std::string& key, ordered_json value) {
    // Memory changes before the write, so after an error get already returns the new value.
    data_[key] = std::move(value);
    return save();
}

std::optional<std::string> Store::remove(const std::string& key, bool& existed) {
    existed = data_.erase(key) > 0;
    // Removing an absent key changes nothing, so no write is made.
    if (!existed) return std::nullopt;
    return save();
}

std::optional<std::string> Store::save() {
    // Set before the write so that the error return leaves it set for flush_all.
    dirty_ = true;
    if (auto err = write_file_atomic(file_, serialize())) return "failed to save store " + name_ + ": " + *err;
    dirty_ = false;
    return std::nullopt;
}

namespace {

std::optional<std::string> set_damaged_file_aside(const fs::path& file, std::string_view relative) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path aside = file;
    aside += ".damaged-" + std::to_string(seconds);
    // A rename would replace an existing file, so a free name is sought: with time 100,
    // ".damaged-100" is tried first, then ".damaged-100-1", then ".damaged-100-2".
    for (int n = 1; fs::exists(aside); ++n) {
        aside = file;
        aside += ".damaged-" + std::to_string(seconds) + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    // The error stops load before a store exists, so no later save can overwrite the damaged file.
    if (ec) return "failed to load store " + std::string(relative) + ": the file is damaged and cannot be moved aside";
    std::cerr << "quillarbent: the store file " << file.string() << " was damaged (not a JSON object); kept as "
              << aside.string() << "\n";
    return std::nullopt;
}

}  // namespace

std::variant<std::shared_ptr<Store>, std::string> StoreRegistry::load(std::string_view relative,
                                                                      const ordered_json& defaults) {
    auto resolved = resolve_store_path(root_, relative);
    if (auto* err = std::get_if<std::string>(&resolved)) return *err;
    fs::path file = std::get<fs::path>(resolved);
    // The normalised path is the key, so different spellings of one path share a store.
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
        // The false argument turns parse exceptions off; bad text gives a discarded value. An
        // empty file is not valid JSON and takes the damaged branch too.
        ordered_json parsed = ordered_json::parse(buf.str(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            // A damaged file is kept for a look by hand, never overwritten, and
            // the store starts afresh so the user can go on (sign in again).
            if (auto err = set_damaged_file_aside(file, relative)) return *err;
        } else {
            // The file's content replaces the defaults entirely; keys found only in the defaults
            // are not merged in.
            data = std::move(parsed);
        }
    }
    auto store = std::make_shared<Store>(file, std::string(relative), std::move(data));
    // Registered only after a successful load, so a failed one is tried again on the next call.
    // The defaults are not written until something is saved.
    stores_.emplace(key, store);
    return store;
}

std::optional<std::string> StoreRegistry::flush_all() {
    std::optional<std::string> first;
    for (auto& [_, store] : stores_) {
        if (!store->dirty()) continue;
        // A failure does not stop the loop; the remaining dirty stores still get their write.
        if (auto err = store->save(); err && !first) first = err;
    }
    return first;
}

}  // namespace qb
