// Reading command arguments the way every plugin does.
#pragma once

#include "core/bridge.h"

#include <optional>
#include <string>

namespace qb::plugins {

// A string argument; empty when absent or null. Another type throws, which
// rejects the call with "invalid arguments for <key>: ...".
inline std::string string_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return {};
    return it->get<std::string>();
}

inline bool bool_arg(const json& args, const char* name, bool fallback) {
    auto it = args.find(name);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace qb::plugins
