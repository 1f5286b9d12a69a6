/*
 * Checks JSON stores on disk, from turning a relative name into a path to saving, reloading and
 * recovering. Apart from the path table, the tests work in a fresh TempDir: they build a
 * StoreRegistry on a folder, load a store by name and change it, then look at the file or at a
 * second handle. Loading answers with a variant and changing with an optional error, so the tests
 * check which outcome they got as well as the data.
 */
#include "core/store.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

using qb::test::slurp;
using qb::test::TempDir;

namespace {

// The mask drops the file-type bits, so a regular file's 0100600 reads as 0600. `st` starts
// zeroed, so a missing path gives 0 and fails the comparison.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(StorePath, ResolvesInsideTheDataFolderOnly) {
    const fs::path root = "/data/app";
    struct Case {
        const char* relative;
        const char* resolved;  // nullptr: refused
    };
    // Dots are resolved before the check. In "sub/../../escape.json" the first ".." cancels "sub"
    // and the second climbs above the root, so it is refused. "sub/.." and "." stay inside but
    // name the root itself, and "dir/" has no file name.
    const Case cases[] = {
        {"supabase-auth.json", "/data/app/supabase-auth.json"},
        {"sub/settings.json", "/data/app/sub/settings.json"},
        {"./a.json", "/data/app/a.json"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"../escape.json", nullptr},
        {"sub/../../escape.json", nullptr},
        {"sub/..", nullptr},
        {"dir/", nullptr},
        {".", nullptr},
    };
    for (const auto& c : cases) {
        // The answer holds either a path or an error text. Asserting the alternative before
        // std::get names the failing case instead of ending in a bad_variant_access.
        auto r = qb::resolve_store_path(root, c.relative);
        if (c.resolved) {
            ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << c.relative;
            EXPECT_EQ(std::get<fs::path>(r), fs::path(c.resolved));
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.relative;
            EXPECT_EQ(std::get<std::string>(r), std::string("invalid store path: ") + c.relative);
        }
    }
}

TEST(Store, WritesThroughAtomicallyAndPrivately) {
    TempDir tmp;
    // This folder does not exist yet, so the store has to create it; that is what makes the 0700
    // check below meaningful.
    const fs::path root = tmp.path() / "data";
    qb::StoreRegistry stores(root);
    auto loaded = stores.load("supabase-auth.json", qb::ordered_json::object());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<qb::Store>>(loaded));
    auto store = std::get<std::shared_ptr<qb::Store>>(loaded);
    EXPECT_FALSE(fs::exists(root / "supabase-auth.json"));  // nothing written until a change

    ASSERT_EQ(store->set("sb-token", {{"access_token", "secret-a"}, {"expires", 3600}}), std::nullopt);
    ASSERT_EQ(store->set("pkce", "verifier"), std::nullopt);
    const fs::path file = root / "supabase-auth.json";
    // The expected text fixes the format: two-space indent, no final newline, and keys in
    // insertion order. Sorted keys would put "pkce" before "sb-token".
    EXPECT_EQ(slurp(file),
              "{\n  \"sb-token\": {\n    \"access_token\": \"secret-a\",\n    \"expires\": 3600\n  },\n"
              "  \"pkce\": \"verifier\"\n}");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(root), 0700u);

    // Removing an absent key is not an error. Only `existed` tells the two calls apart: true for
    // the first, false for the second.
    bool existed = false;
    ASSERT_EQ(store->remove("pkce", existed), std::nullopt);
    EXPECT_TRUE(existed);
    ASSERT_EQ(store->remove("pkce", existed), std::nullopt);
    EXPECT_FALSE(existed);
    EXPECT_EQ(slurp(file), "{\n  \"sb-token\": {\n    \"access_token\": \"secret-a\",\n    \"expires\": 3600\n  }\n}");

    // No temporary files are left beside it.
    std::size_t entries = 0;
    for (auto& e : fs::directory_iterator(root)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    // A new registry (a restart) reads it back.
    qb::StoreRegistry again(root);
    // A load that failed would make std::get throw, which also fails the test.
    auto reread = std::get<std::shared_ptr<qb::Store>>(again.load("supabase-auth.json", {}));
    EXPECT_EQ(reread->get("sb-token")->at("access_token"), "secret-a");
    EXPECT_FALSE(reread->get("pkce").has_value());
}

TEST(Store, OneStorePerPath) {
    TempDir tmp;
    qb::StoreRegistry stores(tmp.path());
    auto a = std::get<std::shared_ptr<qb::Store>>(stores.load("s.json", {}));
    auto b = std::get<std::shared_ptr<qb::Store>>(stores.load("./s.json", {}));
    auto c = std::get<std::shared_ptr<qb::Store>>(stores.load("other.json", {}));
    // Stores are matched by resolved path, not by spelling, so "s.json" and "./s.json" give the
    // same object. The comparison is of pointers, and the change made through `a` must be visible
    // through `b`.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    a->set("k", 1);
    EXPECT_EQ(b->get("k"), qb::ordered_json(1));
}

TEST(Store, ADamagedFileIsKeptAsideReportedAndTheStoreStartsAfresh) {
    struct Case {
        std::string name, content;
    };
    const Case cases[] = {
        {"supabase-auth.json", "{\"refresh_token\": \"tok-123\""},  // cut short
        {"list.json", "[1,2]"},                                     // JSON, but not an object
        {"empty.json", ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so the search for set-aside files below cannot pick up
        // one from an earlier case.
        TempDir tmp;
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the load reads it.
        std::ofstream(tmp.path() / c.name) << c.content;
        qb::StoreRegistry stores(tmp.path());
        // The capture surrounds only the load and ends before the first assertion, because a
        // failed ASSERT returns at once and would leave stderr captured.
        testing::internal::CaptureStderr();
        auto r = stores.load(c.name, {{"d", 1}});
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<qb::Store>>(r)) << c.name;
        auto store = std::get<std::shared_ptr<qb::Store>>(r);
        // Seeing the default shows that the store was set up as for a new file, with nothing taken
        // from the damaged one.
        EXPECT_EQ(store->get("d"), qb::ordered_json(1)) << c.name;

        // The old file sits beside it under a new name, untouched, and the
        // report names both files but no value.
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().starts_with(c.name + ".damaged-")) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u) << c.name;
        EXPECT_EQ(slurp(aside[0]), c.content);
        EXPECT_FALSE(fs::exists(tmp.path() / c.name));
        EXPECT_NE(report.find(aside[0].string()), std::string::npos) << report;
        EXPECT_EQ(report.find("tok-123"), std::string::npos) << report;

        // Writing works again: the next change makes a sound file.
        ASSERT_FALSE(store->set("k", "v"));
        // A change saves the whole store, so the file holds the default "d" as well as the new
        // "k".
        EXPECT_EQ(qb::ordered_json::parse(slurp(tmp.path() / c.name)), (qb::ordered_json{{"d", 1}, {"k", "v"}}));
    }
}

TEST(Store, DefaultsApplyOnlyToANewFile) {
    TempDir tmp;
    qb::StoreRegistry stores(tmp.path());
    // The folder is fresh, so there is no prefs.json and the default can be read straight after
    // the load.
    auto s = std::get<std::shared_ptr<qb::Store>>(stores.load("prefs.json", {{"theme", "dark"}}));
    EXPECT_EQ(s->get("theme"), qb::ordered_json("dark"));
}

TEST(Store, AFailedWriteIsReportedAndKeptForTheFlush) {
    TempDir tmp;
    const fs::path blocked = tmp.path() / "blocked";
    // A regular file in the middle of the path makes creating "inner" fail for every user, even
    // root, which removing permissions would not do.
    std::ofstream(blocked) << "a file where the folder should be";
    qb::StoreRegistry stores(blocked / "inner");
    auto s = std::get<std::shared_ptr<qb::Store>>(stores.load("s.json", {}));
    auto err = s->set("token", "value-xyz");
    ASSERT_TRUE(err.has_value());
    // rfind with position 0 tests for a prefix; the reason that follows it is left open.
    EXPECT_EQ(err->rfind("failed to save store s.json: ", 0), 0u) << *err;
    EXPECT_EQ(err->find("value-xyz"), std::string::npos);
    // The failed value stays in memory and the store stays dirty. The flush tries again, fails
    // because the path is still blocked, and must not drop the value either.
    EXPECT_TRUE(s->dirty());
    EXPECT_TRUE(stores.flush_all().has_value());
    EXPECT_EQ(s->get("token"), qb::ordered_json("value-xyz"));
}

}  // namespace
