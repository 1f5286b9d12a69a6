// Writing files whole: every byte, and atomically in place of an old file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Writes all of `bytes` to the open file `fd`, retrying short and interrupted
// writes. False (errno set) on failure.
bool write_all(int fd, std::string_view bytes);

// How write_file_atomic treats the file's folder: Private creates missing
// folders 0700 and sets the file's own folder to 0700; Keep creates missing
// folders 0755 and leaves existing ones as they are.
enum class FolderMode { Private, Keep };

// Writes `text` to `path` atomically (a temporary file in the same folder,
// synced, then renamed over it) with `mode`. Returns an error text naming the
// path on failure.
std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view text,
                                             unsigned mode = 0600, FolderMode folders = FolderMode::Private);

}  // namespace qb
