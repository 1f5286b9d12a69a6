/*
 * Checks the rules that decide which files may be written and which addresses may be opened or
 * belong to the app. The file scope answers with either a target or an error text, and it
 * remembers files picked by the user, so the order of calls matters there. The address checks are
 * plain yes or no functions, driven by tables that pair near misses with accepted forms.
 */
#include "core/scopes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using qb::test::TempDir;

namespace {

class FsScopeTest : public ::testing::Test {
  protected:
    // Builds a home folder with traps around Downloads: a sibling whose name starts the same, a
    // link inside that leads out, and a link outside that leads in. The link targets are created
    // first, and paths are absolute so that the links resolve from anywhere.
    void SetUp() override {
        home = tmp.path() / "home";
        downloads = home / "Downloads";
        fs::create_directories(downloads / "reports");
        fs::create_directories(home / "Downloads2");
        fs::create_directories(home / "Documents");
        fs::create_symlink(home / "Documents", downloads / "docs-link");
        fs::create_symlink(downloads, home / "dl-link");
    }
    TempDir tmp;
    fs::path home, downloads;
};

TEST_F(FsScopeTest, WritesAreConfinedToDownloadsByWholeComponents) {
    qb::FsScope scope(downloads);
    struct Case {
        std::string path;
        bool allowed;
    };
    const std::string d = downloads.string();
    const std::string h = home.string();
    // The last entry gives its length, 4, explicitly. Without it the string would stop at the zero
    // byte and become the harmless name "/a", so the case would test nothing.
    const Case cases[] = {
        {d + "/sessions-2025-03-07.csv", true},
        {d + "/reports/monthly.xlsx", true},
        {d + "//reports/./monthly.xlsx", true},
        {d, true},                         // the folder itself is in scope
        {h + "/dl-link/chart.png", true},  // a link to Downloads resolves into it
        {h + "/Downloads2/x.csv", false},  // a sibling with the same prefix
        {h + "/Documents/x.csv", false},
        {d + "/../Documents/x.csv", false},  // no ".." at all
        {d + "/reports/../../x.csv", false},
        {d + "/docs-link/x.csv", false},       // a link inside Downloads pointing out
        {d + "/missing-folder/x.csv", false},  // parent must exist to be checked
        {"sessions.csv", false},               // relative
        {"", false},
        {"/", false},
        {"/etc/passwd", false},
        {d + std::string("/a\0b", 4), false},
    };
    for (const auto& c : cases) {
        auto r = scope.check_write(c.path);
        if (c.allowed) {
            EXPECT_TRUE(std::holds_alternative<qb::FsScope::Target>(r)) << c.path;
        } else {
            // ASSERT guards the std::get below, which throws when the result holds a target. The
            // text must repeat the path as given, not its resolved form.
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.path;
            EXPECT_EQ(std::get<std::string>(r), "forbidden path: " + c.path);
        }
    }
}

TEST_F(FsScopeTest, APickedFileIsAllowedExactlyAndNothingBesideIt) {
    qb::FsScope scope(downloads);
    const std::string picked = (home / "Documents" / "export.csv").string();
    // The same path is refused before it is picked, so the later success can come only from
    // allow_picked_file.
    EXPECT_TRUE(std::holds_alternative<std::string>(scope.check_write(picked)));
    scope.allow_picked_file(picked);
    auto r = scope.check_write(picked);
    ASSERT_TRUE(std::holds_alternative<qb::FsScope::Target>(r));
    EXPECT_TRUE(std::get<qb::FsScope::Target>(r).picked);
    // The pick is matched by location and not by spelling, so an extra "/./" still finds it. The
    // neighbouring file and the folder itself stay refused.
    EXPECT_TRUE(
        std::holds_alternative<qb::FsScope::Target>(scope.check_write(home.string() + "/Documents/./export.csv")));
    EXPECT_EQ(std::get<std::string>(scope.check_write((home / "Documents" / "other.csv").string())),
              "forbidden path: " + (home / "Documents" / "other.csv").string());
    EXPECT_TRUE(std::holds_alternative<std::string>(scope.check_write((home / "Documents").string())));
}

TEST(OpenerScope, OnlyMailPhoneAndWebAddresses) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/auth?x=1", true},
        {"http://example.com", true},
        {"mailto:a@b.c", true},
        {"tel:+15551234", true},
        {"https://", true},
        {"file:///etc/passwd", false},
        {"quillarbent://auth", false},
        {"javascript:alert(1)", false},
        {"ftp://x", false},
        {"", false},
        {" https://x", false},
        {"/usr/bin/xterm", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::opener_url_allowed(c.url), c.allowed) << c.url;
    EXPECT_EQ(qb::opener_refused_error("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

TEST(ShellScope, TheOpenRule) {
    struct Case {
        const char* path;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://a.b", true},
        {"mailto:me@example.com", true},
        {"tel:5551234", true},
        {"https://ab", true},
        {"https://a", false},  // needs one character after the word character
        {"https://", false},
        {"https:///etc", false},  // no word character after the scheme
        {"mailto:", false},
        {"file:///etc/passwd", false},
        {"/bin/sh", false},
        {"xhttps://example.com", false},
        {"quillarbent://auth?code=1", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::shell_open_allowed(c.path), c.allowed) << c.path;
    EXPECT_EQ(qb::shell_refused_error("/bin/sh"), "Not allowed to open path /bin/sh");
}

}  // namespace

namespace {

TEST(Origins, AddressesOnTheAppOrigin) {
    struct Case {
        const char* url;
        const char* origin;
        bool on;
    };
    const Case cases[] = {
        {"qb-app://localhost", "qb-app://localhost", true},
        {"qb-app://localhost/", "qb-app://localhost", true},
        {"qb-app://localhost/timer?x=1", "qb-app://localhost", true},
        {"qb-app://localhost#top", "qb-app://localhost", true},
        {"qb-app://localhost.evil.example/", "qb-app://localhost", false},
        {"qb-app://localhost@evil.example/", "qb-app://localhost", false},
        {"qb-app://localhost:8080/", "qb-app://localhost", false},
        {"qb-app://other/", "qb-app://localhost", false},
        {"https://qb-app://localhost/", "qb-app://localhost", false},
        {"http://localhost:5173/", "http://localhost:5173", true},
        {"http://localhost:51730/", "http://localhost:5173", false},
        {"http://localhost:5173/", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::url_has_origin(c.url, c.origin), c.on) << c.url << " on " << c.origin;
}

}  // namespace
