// The permission check: which windows and pages may call a granted command.
// The granted command keys are what the plugins registered (CommandRegistry).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Window labels the grant names; each pattern matches exactly that label.
bool is_granted_window(std::string_view label);

// The refusal text for a call of `key` (granted or not), or nothing when the
// call may proceed. `app_origin` tells whether the caller's page is one of the
// app's own pages.
std::optional<std::string> check_command(std::string_view key, bool key_granted, std::string_view label,
                                         bool app_origin);

std::string not_allowed_error(std::string_view key);
std::string not_found_error(std::string_view key);

}  // namespace qb
