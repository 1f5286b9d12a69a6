/*
 * Checks the base helpers against fixed values and a real temporary folder. The Base64 cases run
 * in both directions and both alphabets, with separate lists of texts that must be refused. The
 * file test writes, overwrites, and then provokes a failure, looking at content, modes and
 * leftovers.
 */
#include "base/base64.h"
#include "base/files.h"
#include "base/paths.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Base64, EncodesAndDecodesInBothAlphabets) {
    struct Case {
        std::string bytes, standard, url;
    };
    // One to three bytes cover both padding forms and none. The bytes fb ff fe split into 62, 63,
    // 63, 62, the values on which the alphabets differ.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"\xfb\xff\xfe", "+//+", "-__-"},
        {std::string("\0\x01\x02\x03", 4), "AAECAw==", "AAECAw"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qb::base64_encode(c.bytes), c.standard);
        EXPECT_EQ(qb::base64_encode(c.bytes, qb::Base64::UrlNoPadding), c.url);
        EXPECT_EQ(qb::base64_decode(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(qb::base64_decode(c.url, qb::Base64::UrlNoPadding), c.bytes) << c.url;
    }
}

TEST(Base64, RefusesWhatIsNotExactlyAnEncoding) {
    // "Zh==" has non-zero leftover bits, "====" still holds two "=" after two are cut as padding,
    // and "Zg==Zg==" has padding in the middle.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9v!", "-__-", "Zm 9v", "====", "Zg==Zg=="}) {
        EXPECT_FALSE(qb::base64_decode(bad)) << bad;
    }
    // Padding counts as a wrong character here, and "Zm9vZ" ends in a dangling letter.
    for (const char* bad : {"Zg==", "+//+", "Z", "Zh", "Zm9vZ"}) {
        EXPECT_FALSE(qb::base64_decode(bad, qb::Base64::UrlNoPadding)) << bad;
    }
}

TEST(PathSegments, SplitsAndRefusesParentSteps) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(*qb::path_segments("a/b.json"), (V{"a", "b.json"}));
    EXPECT_EQ(*qb::path_segments("//a/./b//"), (V{"a", "b"}));
    EXPECT_EQ(*qb::path_segments(""), V{});
    // Three dots are an ordinary name.
    EXPECT_EQ(*qb::path_segments("..."), V{"..."});
    // The explicit length 3 keeps the NUL and the "b" in the text.
    for (std::string_view bad :
         {std::string_view(".."), std::string_view("a/../b"), std::string_view("a/.."), std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(qb::path_segments(bad)) << bad;
    }
}

TEST(Files, AtomicWriteReplacesTheFileWithItsModes) {
    qb::test::TempDir tmp;
    const fs::path file = tmp.path() / "new" / "deeper" / "f.json";
    // The result is an error text, so false means success. This first write also has to create
    // both folders.
    ASSERT_FALSE(qb::write_file_atomic(file, "one"));
    ASSERT_FALSE(qb::write_file_atomic(file, "two"));
    EXPECT_EQ(qb::test::slurp(file), "two");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    // A folder where the file should go: an error naming the path.
    auto err = qb::write_file_atomic(file.parent_path(), "x");
    // The temporary file is written without trouble; renaming it over a folder is what fails.
    ASSERT_TRUE(err);
    EXPECT_NE(err->find(file.parent_path().string()), std::string::npos);
}

TEST(Paths, RunningExecutableIsThisTest) {
    // Holds only while the test binary is built under this name.
    EXPECT_EQ(qb::running_executable().filename(), "qb_base_tests");
}
