#include "core/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace qb {

const EmbeddedFile* find_embedded(const AssetTable& table, std::string_view key) {
    const EmbeddedFile* begin = table.files;
    const EmbeddedFile* end = table.files + table.count;
    const EmbeddedFile* it = std::lower_bound(
        begin, end, key, [](const EmbeddedFile& f, std::string_view k) { return std::string_view(f.path) < k; });
    if (it != end && std::string_view(it->path) == key) return it;
    return nullptr;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path) {
    std::string_view p = request_path;
    if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    std::string path = percent_decode(p);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const std::string key = "/" + path;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
        if (find_embedded(table, candidate)) return candidate;
    }
    if (find_embedded(table, "/index.html")) return std::string("/index.html");
    return std::nullopt;
}

std::string content_type_for(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, const char*> types[] = {
        {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
        {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
        {"png", "image/png"},        {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"webp", "image/webp"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},         {"wasm", "application/wasm"}, {"txt", "text/plain"},
        {"map", "application/json"},
    };
    for (const auto& [e, t] : types) {
        if (ext == e) return t;
    }
    return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected_size) {
    std::string out(expected_size, '\0');
    std::size_t decoded = expected_size;
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (expected_size == 0) {
        // An empty file still has a valid (tiny) stream; decode into a scratch byte.
        uint8_t scratch = 0;
        std::size_t n = 1;
        if (BrotliDecoderDecompress(size, data, &n, &scratch) != BROTLI_DECODER_RESULT_SUCCESS || n != 0)
            return std::nullopt;
        return std::string();
    }
    if (BrotliDecoderDecompress(size, data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    if (decoded != expected_size) return std::nullopt;
    return out;
}

std::optional<ServedFile> serve_asset(const AssetTable& table, std::string_view request_path) {
    auto key = resolve_asset_key(table, request_path);
    if (!key) return std::nullopt;
    const EmbeddedFile* f = find_embedded(table, *key);
    auto bytes = brotli_decompress(f->data, f->stored_size, f->size);
    if (!bytes) return std::nullopt;
    return ServedFile{*key, content_type_for(*key), std::move(*bytes)};
}

}  // namespace qb
