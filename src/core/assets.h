// Embedded front-end files: the compressed table compiled into the host and
// the request-path rules the app scheme serves them by.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// The scripts and style sheets that a page names in its src and href
// attributes ("/assets/index-Ab12Cd.js"), as table keys, in the order named,
// each once; addresses that name no embedded file are left out.
std::vector<std::string> page_script_and_style_keys(const AssetTable& table, std::string_view html);

// Decompresses the entry page and the scripts and style sheets it names on a
// thread of its own, started at once, so that the page's first requests find
// their bytes ready instead of decompressing them on the main loop. Each file
// is handed out once; later requests for it decompress it as usual.
class AssetPrefetch {
  public:
    AssetPrefetch(const AssetTable& table, std::string entry_key);
    ~AssetPrefetch();
    AssetPrefetch(const AssetPrefetch&) = delete;
    AssetPrefetch& operator=(const AssetPrefetch&) = delete;

    // The bytes of `key` when it is a prefetched file not handed out yet
    // (waiting while it is still being decompressed); nothing otherwise.
    std::optional<std::string> take(const std::string& key);

  private:
    void run(std::string entry_key);
    // The bytes of `key`; nothing for a damaged stream.
    std::optional<std::string> decompress(const std::string& key);
    // `key` is no longer pending; its bytes, when there are any, wait to be taken.
    void finish(const std::string& key, std::optional<std::string> bytes);

    const AssetTable table_;  // a view: the files outlive this
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> pending_;
    std::map<std::string, std::string> ready_;
    std::thread worker_;
};

// resolve_asset_key + decompression (or the prefetched bytes, when given).
// nullopt when nothing can be served or the stored stream is damaged.
std::optional<ServedFile> serve_asset(const AssetTable& table, std::string_view request_path,
                                      AssetPrefetch* prefetch = nullptr);

}  // namespace qb
