// Path texts taken apart by "/" and the path of the running program.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qb {

// The segments of a "/"-separated path, without empty and "." segments;
// nothing when a segment is ".." or the text holds a NUL.
std::optional<std::vector<std::string_view>> path_segments(std::string_view path);

// The running program's file as it was when the program started (after an
// update replaced that file, the kernel reports the old one as deleted).
// Empty when it cannot be read.
std::filesystem::path running_executable();

}  // namespace qb
