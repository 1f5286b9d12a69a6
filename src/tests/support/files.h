// Test helpers for files and waiting: a private temporary folder, reading a
// file whole, and polling until something holds.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace qb::test {

// A fresh folder under the system temp folder, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qb-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a test folder");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls `done` until it holds; false after `seconds` (a guard against hangs,
// never a measure of speed).
inline bool wait_for(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// One user's folders for a run of the program: home, data, config, cache and
// runtime, and the environment that points the program at them.
class Sandbox {
  public:
    Sandbox() {
        for (const char* d : {"home", "data", "config", "cache", "run"})
            std::filesystem::create_directories(root() / d);
        std::filesystem::permissions(root() / "run", std::filesystem::perms::owner_all);
    }
    const std::filesystem::path& root() const { return tmp_.path(); }
    std::filesystem::path data_home() const { return root() / "data"; }
    std::filesystem::path config_home() const { return root() / "config"; }
    std::filesystem::path app_data() const { return data_home() / "com.quillarbent.app"; }
    std::filesystem::path store_file() const { return app_data() / "supabase-auth.json"; }

    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"HOME", (root() / "home").string()},
                {"XDG_DATA_HOME", data_home().string()},
                {"XDG_CONFIG_HOME", config_home().string()},
                {"XDG_CACHE_HOME", (root() / "cache").string()},
                {"XDG_RUNTIME_DIR", (root() / "run").string()}};
    }

  private:
    TempDir tmp_;
};

}  // namespace qb::test
