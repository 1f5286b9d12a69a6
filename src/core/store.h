// JSON key-value files kept for the front end under the app's data folder.
// One store object per resolved path, shared by every window; each change is
// written through to disk (temporary file, then rename; 0600 in a 0700 folder).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qb {

using ordered_json = nlohmann::ordered_json;

// Resolves a page-given store path inside `root`. Refuses empty, absolute and
// ".." paths. Returns the file path or the refusal text.
std::variant<std::filesystem::path, std::string> resolve_store_path(const std::filesystem::path& root,
                                                                    std::string_view relative);

class Store {
  public:
    Store(std::filesystem::path file, std::string display_name, ordered_json data)
        : file_(std::move(file)), name_(std::move(display_name)), data_(std::move(data)) {}

    const std::filesystem::path& file() const { return file_; }
    std::optional<ordered_json> get(const std::string& key) const;
    // Each returns an error text when the write fails; the value stays in memory.
    std::optional<std::string> set(const std::string& key, ordered_json value);
    std::optional<std::string> remove(const std::string& key, bool& existed);
    std::optional<std::string> save();
    std::string serialize() const { return data_.dump(2); }
    // True while a change has not reached the disk (its write failed).
    bool dirty() const { return dirty_; }

  private:
    std::filesystem::path file_;
    std::string name_;
    ordered_json data_;
    bool dirty_ = false;
};

class StoreRegistry {
  public:
    explicit StoreRegistry(std::filesystem::path root) : root_(std::move(root)) {}

    // The shared store for `relative`, loading it (or starting from `defaults`
    // when the file does not exist yet) on first use. A file that is not a
    // JSON object is moved aside (same folder, name + ".damaged-<time>"),
    // reported on standard error, and the store starts from `defaults`. Error
    // texts and reports name paths, never a value.
    std::variant<std::shared_ptr<Store>, std::string> load(std::string_view relative, const ordered_json& defaults);

    // Writes every store; returns the first error text, if any.
    std::optional<std::string> flush_all();

    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::shared_ptr<Store>> stores_;
};

}  // namespace qb
