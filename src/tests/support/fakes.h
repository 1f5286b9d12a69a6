// Fake platform services that record what the host asked of them.
#pragma once

#include "core/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

using json = nlohmann::json;

// One deliver() call, with the text already parsed so that tests compare JSON values and not
// spacing.
struct Delivery {
    std::string label;
    std::int64_t id;
    json value;
};

// Keeps the open labels and their visibility in memory, starting with a visible "main". Show, hide
// and focus are logged in `calls` before the label is checked, so requests for unknown windows are
// recorded too.
class FakeWindows : public WindowSystem {
  public:
    std::vector<std::string> open = {"main"};
    std::map<std::string, bool> visible = {{"main", true}};
    std::vector<WindowOptions> created;
    std::vector<Delivery> deliveries;

    std::vector<std::string> labels() const override { return open; }
    std::optional<std::string> create(const WindowOptions& o) override {
        created.push_back(o);
        open.push_back(o.label);
        visible[o.label] = o.visible;
        return std::nullopt;
    }
    bool has(const std::string& l) const { return std::find(open.begin(), open.end(), l) != open.end(); }
    std::vector<std::string> calls;  // "show main", "focus main", "hide main", ...
    bool show(const std::string& l) override {
        calls.push_back("show " + l);
        // The single = is meant: it marks the window visible and yields true. It runs only for an
        // open label, so an unknown one adds no map entry.
        return has(l) && (visible[l] = true);
    }
    bool hide(const std::string& l) override {
        calls.push_back("hide " + l);
        if (!has(l)) return false;
        visible[l] = false;
        return true;
    }
    bool unminimize(const std::string& l) override { return has(l); }
    bool set_focus(const std::string& l) override {
        calls.push_back("focus " + l);
        return has(l);
    }
    bool close(const std::string& l) override {
        if (!has(l)) return false;
        // Only `open` decides whether a window exists; its entry in `visible` remains after
        // closing.
        std::erase(open, l);
        return true;
    }
    bool set_always_on_top(const std::string& l, bool) override { return has(l); }
    std::optional<WindowState> state(const std::string& l) const override {
        if (!has(l)) return std::nullopt;
        WindowState s;
        s.title = l;
        return s;
    }
    void deliver(const std::string& label, std::int64_t id, const std::string& text) override {
        // Text that is not valid JSON makes parse throw here, at the delivery itself.
        deliveries.push_back({label, id, json::parse(text)});
    }
    std::vector<std::string> inspected;
    void show_inspector(const std::string& label) override { inspected.push_back(label); }
};

struct FakeLauncher : UrlLauncher {
    std::vector<std::string> opened;
    std::optional<std::string> open(const std::string& url) override {
        opened.push_back(url);
        return std::nullopt;
    }
};

// Calls `done` before run() returns, so a test must set `answer` beforehand; left unset, it is
// passed on as nullopt.
struct FakeDialog : SaveDialog {
    std::optional<std::string> answer;
    SaveDialogOptions last;
    void run(const std::string&, const SaveDialogOptions& o,
             std::function<void(std::optional<std::string>)> done) override {
        last = o;
        done(answer);
    }
};

// exit() only records the code and returns, so the caller's code after it still runs. A restart is
// counted even when it answers with an error.
struct FakeProcess : ProcessControl {
    std::optional<int> exited;
    int restarts = 0;
    std::optional<std::string> restart_error;  // what a restart answers
    void exit(int code) override { exited = code; }
    std::optional<std::string> restart() override {
        ++restarts;
        return restart_error;
    }
};

}  // namespace qb::test
