// Embedded front-end files: the compressed table compiled into the host and
// the request-path rules the app scheme serves them by.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

struct EmbeddedFile {
    const char* path;           // key, with a leading "/"
    const unsigned char* data;  // Brotli stream
    std::size_t stored_size;    // bytes in `data`
    std::size_t size;           // bytes once decompressed
};

// Entries sorted by path (byte order), so lookups are a binary search.
struct AssetTable {
    const EmbeddedFile* files;
    std::size_t count;
};

struct ServedFile {
    std::string path;          // the table key that answered
    std::string content_type;  // from the served file's extension
    std::string bytes;
};

const EmbeddedFile* find_embedded(const AssetTable& table, std::string_view key);

// Percent-decodes; a malformed escape is kept as written.
std::string percent_decode(std::string_view text);

// Maps a request path to the table key that serves it: drop the query and
// fragment, drop one trailing "/", percent-decode, then try the path itself,
// path + ".html", path + "/index.html", and last "/index.html".
// Returns nullopt only when not even "/index.html" is in the table.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path);

std::string content_type_for(std::string_view path);

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected_size);

// resolve_asset_key + decompression. nullopt when nothing can be served or the
// stored stream is damaged.
std::optional<ServedFile> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace qb
