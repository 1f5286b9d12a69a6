// The built-in permission set: which command keys the app's windows may call.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qb {

// Every key of the grant, "plugin:<plugin>|<command>".
std::span<const std::string_view> granted_command_keys();

bool is_granted_key(std::string_view key);

// Window labels the grant names; each pattern matches exactly that label.
bool is_granted_window(std::string_view label);

// The refusal text for a call, or nullopt when the call may proceed.
// `app_origin` tells whether the caller's page is one of the app's own pages.
std::optional<std::string> check_command(std::string_view key, std::string_view label, bool app_origin);

std::string not_allowed_error(std::string_view key);
std::string not_found_error(std::string_view key);

}  // namespace qb
