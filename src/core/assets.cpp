/*
 * Answers page requests from a table of Brotli-compressed files built into the program.
 * serve_asset turns the request path into a table key, asks the prefetch for the bytes if there is
 * one, and otherwise decompresses them on the spot. AssetPrefetch unpacks the entry page and the
 * scripts and styles it names on a worker thread, while take waits for keys still in work; both
 * sides share the pending and ready collections under one mutex. Lookups are binary searches, so
 * the table must be sorted by path in byte order.
 */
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
    // lower_bound gives the first path not less than the key, which may be a different path or the
    // end.
    if (it != end && std::string_view(it->path) == key) return it;
    return nullptr;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes once and leaves malformed escapes as they are: "%41" gives "A", "%2541" gives "%41", and
// "%4" or "%zz" stay unchanged.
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

// "/docs/?x=1" becomes "/docs", and then "/docs", "/docs.html" and "/docs/index.html" are tried in
// that order. An unknown path falls back to the index page, so nothing is returned only when the
// table lacks that too.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path) {
    std::string_view p = request_path;
    // Cut before decoding, so an escaped "%3F" stays part of the file name.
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
    // The dot is looked for in the last segment alone: "/v1.2/readme" has no extension.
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

// The size must match exactly: longer content fails for lack of room, shorter content at the
// comparison after decoding.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected_size) {
    std::string out(expected_size, '\0');
    std::size_t decoded = expected_size;
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (expected_size == 0) {
        // An empty file still has a valid (tiny) stream; decode into a scratch byte.
        uint8_t scratch = 0;
        // Goes in as the room available and comes back as the decoded length, so a stream that
        // holds one byte decodes but is refused.
        std::size_t n = 1;
        if (BrotliDecoderDecompress(size, data, &n, &scratch) != BROTLI_DECODER_RESULT_SUCCESS || n != 0)
            return std::nullopt;
        return std::string();
    }
    if (BrotliDecoderDecompress(size, data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    if (decoded != expected_size) return std::nullopt;
    return out;
}

// A plain text search, not an HTML parser: the attribute needs a space before it and double quotes
// around its value. Keys come back in page order without duplicates.
std::vector<std::string> page_script_and_style_keys(const AssetTable& table, std::string_view html) {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (true) {
        // npos is the largest size_t, so min picks the nearer match and gives npos only when
        // neither attribute is left.
        const auto at = std::min(html.find(" src=\"", pos), html.find(" href=\"", pos));
        if (at == std::string_view::npos) break;
        const auto begin = html.find('"', at) + 1;
        const auto end = html.find('"', begin);
        if (end == std::string_view::npos) break;
        pos = end + 1;
        std::string_view value = html.substr(begin, end - begin);
        if (auto cut = value.find_first_of("?#"); cut != std::string_view::npos) value = value.substr(0, cut);
        if (value.empty() || value.front() != '/') continue;
        const std::string type = content_type_for(value);
        // Leaves out images, icons and links to other pages.
        if (type != "text/javascript" && type != "text/css") continue;
        std::string key = percent_decode(value);
        if (find_embedded(table, key) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }
    return keys;
}

AssetPrefetch::AssetPrefetch(const AssetTable& table, std::string entry_key) : table_(table) {
    // Done before the thread starts, so a take right after construction waits for the entry page
    // instead of missing it.
    pending_.insert(entry_key);
    worker_ = std::thread([this, key = std::move(entry_key)]() mutable { run(std::move(key)); });
}

AssetPrefetch::~AssetPrefetch() {
    // The worker uses the members, so destruction waits until it has gone through its whole list.
    worker_.join();
}

std::optional<std::string> AssetPrefetch::decompress(const std::string& key) {
    const EmbeddedFile* f = find_embedded(table_, key);
    if (!f) return std::nullopt;
    return brotli_decompress(f->data, f->stored_size, f->size);
}

// Runs for failed files as well, because a key left pending would block take for ever. A failure
// just leaves no ready entry.
void AssetPrefetch::finish(const std::string& key, std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    pending_.erase(key);
    if (bytes) ready_.emplace(key, std::move(*bytes));
    // Waiters may want different keys, so all of them wake and check their own.
    changed_.notify_all();
}

void AssetPrefetch::run(std::string entry_key) {
    auto page = decompress(entry_key);
    std::vector<std::string> named;
    if (page) named = page_script_and_style_keys(table_, *page);
    {
        // The files the page names are pending before the page can be handed
        // out: a request for one of them waits for it instead of missing it.
        std::lock_guard lock(mutex_);
        for (const auto& key : named) pending_.insert(key);
    }
    finish(entry_key, std::move(page));
    // Decompression is done before finish takes the lock, so requests for other files are not held
    // up by it.
    for (const auto& key : named) finish(key, decompress(key));
}

// Each result is handed out once. A second take of the same key, or one for a key that was not
// prefetched, returns nothing without waiting.
std::optional<std::string> AssetPrefetch::take(const std::string& key) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_.count(key); });
    auto it = ready_.find(key);
    if (it == ready_.end()) return std::nullopt;
    std::string bytes = std::move(it->second);
    ready_.erase(it);
    return bytes;
}

std::optional<ServedFile> serve_asset(const AssetTable& table, std::string_view request_path, AssetPrefetch* prefetch) {
    auto key = resolve_asset_key(table, request_path);
    if (!key) return std::nullopt;
    std::optional<std::string> bytes = prefetch ? prefetch->take(*key) : std::nullopt;
    if (!bytes) {
        // Reached without a prefetch, or when it has nothing to give. The pointer cannot be null,
        // since resolve_asset_key returns just keys it has found in this table.
        const EmbeddedFile* f = find_embedded(table, *key);
        bytes = brotli_decompress(f->data, f->stored_size, f->size);
    }
    if (!bytes) return std::nullopt;
    return ServedFile{*key, content_type_for(*key), std::move(*bytes)};
}

}  // namespace qb
