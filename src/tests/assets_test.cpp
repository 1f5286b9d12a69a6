#include "core/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern const qb::AssetTable qb_fixture_assets;

namespace fs = std::filesystem;

namespace {

std::string read_fixture(const std::string& key) {
    std::ifstream in(fs::path(QB_FIXTURE_BUILD_DIR) / key.substr(1), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Assets, RequestPathsFindTheirFiles) {
    struct Case {
        const char* request;
        const char* served;
    };
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/index-Ef34Gh.css", "/assets/index-Ef34Gh.css"},
        {"/assets/index-Ab12Cd.js", "/assets/index-Ab12Cd.js"},
        {"/assets/index-Ab12Cd.js?v=3", "/assets/index-Ab12Cd.js"},
        {"/assets/index-Ab12Cd.js#frag", "/assets/index-Ab12Cd.js"},
        {"/about", "/about.html"},      // path + ".html"
        {"/about/", "/about.html"},     // one trailing slash dropped
        {"/docs", "/docs/index.html"},  // path + "/index.html"
        {"/docs/", "/docs/index.html"},
        {"/a%20b.txt", "/a b.txt"},  // percent-decoded
        {"/icons.svg", "/icons.svg"},
        {"/LICENSE", "/LICENSE"},
        {"/timer", "/index.html"},  // routes of the front end
        {"/companion", "/index.html"},
        {"/companion?x=1", "/index.html"},
        {"/players/42", "/index.html"},
        {"/assets/missing.js", "/index.html"},
        {"/%zz", "/index.html"},  // malformed escape kept as written
        {"/../index.html", "/index.html"},
    };
    for (const auto& c : cases) {
        auto key = qb::resolve_asset_key(qb_fixture_assets, c.request);
        ASSERT_TRUE(key.has_value()) << c.request;
        EXPECT_EQ(*key, c.served) << c.request;
    }
}

TEST(Assets, ContentTypeFollowsTheServedFile) {
    struct Case {
        const char* request;
        const char* type;
    };
    const Case cases[] = {
        {"/", "text/html"},
        {"/assets/index-Ef34Gh.css", "text/css"},
        {"/assets/index-Ab12Cd.js?x", "text/javascript"},
        {"/logo.png", "image/png"},
        {"/icons.svg", "image/svg+xml"},
        {"/LICENSE", "application/octet-stream"},
        // A missing script is answered with the page shell, labelled as HTML.
        {"/assets/missing.js", "text/html"},
        {"/assets/missing.css?v=1", "text/html"},
    };
    for (const auto& c : cases) {
        auto served = qb::serve_asset(qb_fixture_assets, c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
    }
}

TEST(Assets, EveryFileRoundTripsByteForByte) {
    std::size_t files_on_disk = 0;
    for (const auto& e : fs::recursive_directory_iterator(QB_FIXTURE_BUILD_DIR)) {
        if (e.is_regular_file()) ++files_on_disk;
    }
    ASSERT_EQ(qb_fixture_assets.count, files_on_disk);
    for (std::size_t i = 0; i < qb_fixture_assets.count; ++i) {
        const auto& f = qb_fixture_assets.files[i];
        auto bytes = qb::brotli_decompress(f.data, f.stored_size, f.size);
        ASSERT_TRUE(bytes.has_value()) << f.path;
        EXPECT_EQ(*bytes, read_fixture(f.path)) << f.path;
        auto served = qb::serve_asset(qb_fixture_assets, f.path);
        ASSERT_TRUE(served.has_value()) << f.path;
        EXPECT_EQ(served->bytes, read_fixture(f.path)) << f.path;
    }
}

TEST(Assets, APageNamesItsScriptsAndStyles) {
    const std::string js = "/assets/index-Ab12Cd.js", css = "/assets/index-Ef34Gh.css";
    struct Case {
        const char* html;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        // As the front-end build writes it; the icon is neither.
        {R"(<script type="module" crossorigin src="/assets/index-Ab12Cd.js"></script>)"
         R"(<link rel="stylesheet" crossorigin href="/assets/index-Ef34Gh.css"><link rel="icon" href="/logo.png">)",
         {js, css}},
        // In the order named, each once, without query or fragment.
        {R"(<link rel="stylesheet" href="/assets/index-Ef34Gh.css#x"><script src="/assets/index-Ab12Cd.js?v=2">)"
         R"(</script><script src="/assets/index-Ab12Cd.js"></script>)",
         {css, js}},
        // Relative, elsewhere, or not embedded: nothing to prefetch.
        {R"(<script src="assets/index-Ab12Cd.js"></script><link href="https://cdn.test/a.css">)"
         R"(<script src="/assets/missing.js"></script><script src=")",
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::page_script_and_style_keys(qb_fixture_assets, c.html), c.keys) << c.html;
}

TEST(Assets, PrefetchedFilesServeAsIfDecompressedOnRequest) {
    qb::AssetPrefetch prefetch(qb_fixture_assets, "/index.html");
    // The second request of the script finds it handed out already and decompresses it itself.
    for (const char* request :
         {"/", "/assets/index-Ab12Cd.js", "/assets/index-Ef34Gh.css", "/logo.png", "/assets/index-Ab12Cd.js"}) {
        auto prefetched = qb::serve_asset(qb_fixture_assets, request, &prefetch);
        auto plain = qb::serve_asset(qb_fixture_assets, request);
        ASSERT_TRUE(prefetched.has_value() && plain.has_value()) << request;
        EXPECT_EQ(prefetched->path, plain->path) << request;
        EXPECT_EQ(prefetched->content_type, plain->content_type) << request;
        EXPECT_EQ(prefetched->bytes, plain->bytes) << request;
    }
    for (const char* key : {"/index.html", "/assets/index-Ab12Cd.js", "/assets/index-Ef34Gh.css", "/logo.png"})
        EXPECT_FALSE(prefetch.take(key).has_value()) << key;
}

TEST(Assets, DamagedOrMissingTableServesNothing) {
    const unsigned char junk[] = {1, 2, 3, 4, 5};
    const qb::EmbeddedFile damaged[] = {{"/index.html", junk, sizeof junk, 10}};
    EXPECT_FALSE(qb::serve_asset(qb::AssetTable{damaged, 1}, "/").has_value());
    qb::AssetPrefetch prefetch(qb::AssetTable{damaged, 1}, "/index.html");
    EXPECT_FALSE(qb::serve_asset(qb::AssetTable{damaged, 1}, "/", &prefetch).has_value());

    const qb::EmbeddedFile other[] = {{"/app.js", junk, sizeof junk, 10}};
    EXPECT_FALSE(qb::resolve_asset_key(qb::AssetTable{other, 1}, "/missing").has_value());
}

}  // namespace
