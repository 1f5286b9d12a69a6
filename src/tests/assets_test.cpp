#include "core/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST(Assets, DamagedOrMissingTableServesNothing) {
    const unsigned char junk[] = {1, 2, 3, 4, 5};
    const qb::EmbeddedFile damaged[] = {{"/index.html", junk, sizeof junk, 10}};
    EXPECT_FALSE(qb::serve_asset(qb::AssetTable{damaged, 1}, "/").has_value());

    const qb::EmbeddedFile other[] = {{"/app.js", junk, sizeof junk, 10}};
    EXPECT_FALSE(qb::resolve_asset_key(qb::AssetTable{other, 1}, "/missing").has_value());
}

}  // namespace
