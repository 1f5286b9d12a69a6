/*
 * Checks the table of granted commands and the function that applies it. check_command takes a
 * command key, a window label and whether the page is the app's own, and returns nothing when the
 * call is allowed or an error text when it is refused. The tests walk the whole table for allowed
 * and unknown labels, and add single cases for near misses.
 */
#include "core/permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Permissions, TheGrantHoldsEveryKeyOnce) {
    auto keys = qb::granted_command_keys();
    std::set<std::string_view> unique(keys.begin(), keys.end());
    // The list and the set must have the same size: a duplicate key would shrink only the set.
    // Adding or removing a grant means changing both numbers.
    EXPECT_EQ(keys.size(), 141u);
    EXPECT_EQ(unique.size(), 141u);
    for (auto key : keys) EXPECT_EQ(key.substr(0, 7), "plugin:") << key;
}

TEST(Permissions, TheThreeWindowsMayCallEveryGrantedKey) {
    for (const char* label : {"main", "timer", "companion"}) {
        for (auto key : qb::granted_command_keys()) {
            EXPECT_EQ(qb::check_command(key, label, true), std::nullopt) << label << " " << key;
        }
    }
}

TEST(Permissions, RefusalsUseTheAclText) {
    struct Case {
        const char* key;
        const char* label;
        bool app_origin;
    };
    const Case refused[] = {
        {"plugin:app|version", "settings", true},          // another label
        {"plugin:app|version", "", true},
        {"plugin:app|version", "Main", true},              // labels match exactly
        {"plugin:app|version", "main", false},              // a page that is not the app's
        {"plugin:store|load", "companion", false},
        {"plugin:log|log", "main", true},                  // never granted
        {"plugin:fs|write_file ", "main", true},
        {"plugin:window|start_dragging", "timer", true},   // dragging is the host's own
        {"plugin:window|set_title", "main", true},
        {"plugin:shell|execute", "main", true},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(qb::check_command(c.key, c.label, c.app_origin),
                  "Command " + std::string(c.key) + " not allowed by ACL")
            << c.key << " " << c.label;
    }
    for (auto key : qb::granted_command_keys()) {
        EXPECT_TRUE(qb::check_command(key, "unknown", true).has_value()) << key;
    }
}

}  // namespace
