/*
 * Decides whether a page may call a command and words the refusals; a call passes only from the
 * app's own page, in a named window, for a granted key.
 */
#include "core/permissions.h"

namespace qb {

bool is_granted_window(std::string_view label) {
    return label == "main" || label == "timer" || label == "companion";
}

std::string not_allowed_error(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

std::string not_found_error(std::string_view key) {
    return "Command " + std::string(key) + " not found";
}

std::optional<std::string> check_command(std::string_view key, bool key_granted, std::string_view label,
                                         bool app_origin) {
    // All three failures share one text, so the caller cannot tell which condition failed.
    if (!app_origin || !is_granted_window(label) || !key_granted) return not_allowed_error(key);
    return std::nullopt;
}

}  // namespace qb
