/*
 * Checks how SemVer parses, orders and prints versions, which decides whether the updater makes an
 * offer. The ordering tests build their values through v(), which expects the text to parse. The
 * tests of what is a version call SemVer::parse directly, since there an empty result can be the
 * right answer.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb::update {
namespace {

// A text that does not parse is recorded as a failure, and a default SemVer is returned so that
// the test can go on without reading an empty optional.
SemVer v(const char* text) {
    auto parsed = SemVer::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SemVer{});
}

TEST(SemVerTest, PrecedenceFollowsTheStandardsExamples) {
    // Each list is in strictly increasing precedence.
    const std::vector<std::vector<const char*>> chains = {
        {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
         "1.0.0-rc.1", "1.0.0"},
        {"0.4.17-rc.1", "0.4.17", "0.4.18-0", "0.4.18-1", "0.4.18-1a", "0.4.18", "0.5.0", "0.10.0", "1.0.0"},
        {"1.0.0-2", "1.0.0-10", "1.0.0-100", "1.0.0-a", "1.0.0-a-b", "1.0.0-b"},
    };
    // Compares each entry with every entry of its chain, itself included, so both directions and
    // equality are covered.
    for (const auto& chain : chains) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            for (std::size_t j = 0; j < chain.size(); ++j) {
                // The positions give the expected order: 1.0.0-beta.2 is at 4 and 1.0.0-beta.11 at
                // 5, so the result must be less, although plain text order would say the opposite.
                auto expected = i <=> j;
                EXPECT_EQ(comparePrecedence(v(chain[i]), v(chain[j])), expected) << chain[i] << " vs " << chain[j];
                EXPECT_EQ(isNewer(v(chain[i]), v(chain[j])), i > j) << chain[i] << " vs " << chain[j];
            }
        }
    }
}

TEST(SemVerTest, BuildMetadataDoesNotCount) {
    EXPECT_EQ(comparePrecedence(v("1.0.0+20130313144700"), v("1.0.0")), std::strong_ordering::equal);
    EXPECT_EQ(comparePrecedence(v("1.0.0-beta+exp.sha.5114f85"), v("1.0.0-beta+other")), std::strong_ordering::equal);
    EXPECT_FALSE(isNewer(v("0.4.17+build.2"), v("0.4.17")));
    // Build metadata is ignored when comparing but kept when printing, leading zeros included.
    EXPECT_EQ(v("1.0.0-alpha.1+001").toString(), "1.0.0-alpha.1+001");
}

TEST(SemVerTest, HugeNumbersCompareByValue) {
    // The first major number is the largest that fits in 64 unsigned bits. The pre-release numbers
    // on the next line exceed that range and must still compare by value.
    EXPECT_TRUE(isNewer(v("18446744073709551615.0.0"), v("18446744073709551614.9.9")));
    EXPECT_TRUE(isNewer(v("1.0.0-99999999999999999999999"), v("1.0.0-9999999999999999999999")));
}

TEST(SemVerTest, RejectsWhatIsNotASemanticVersion) {
    // The last long number is one above the 64-bit maximum and must be refused, not wrapped round
    // to 0.
    for (const char* text : {"",          "1",          "1.0",     "1.0.0.0",  "v1.0.0",
                             " 1.0.0",    "1.0.0 ",     "01.0.0",  "1.00.0",   "1.0.00",
                             "-1.0.0",    "1.0.0-",     "1.0.0+",  "1.0.0-01", "1.0.0-a..b",
                             "1.0.0-a_b", "1.0.0+a..b", "1.0.0-é", "1.0.x",    "18446744073709551616.0.0",
                             "1..0"}) {
        EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
    }
    // Near misses of the list above: a leading zero is allowed in 0a, which is not purely numeric,
    // and in build metadata, and a lone hyphen is a valid pre-release identifier.
    for (const char* text : {"0.0.0", "1.0.0-0", "1.0.0-0a", "1.0.0-alpha-1", "1.0.0--", "1.0.0+01", "1.0.0-x.7.z.92"})
        EXPECT_TRUE(SemVer::parse(text)) << text;
}

}  // namespace
}  // namespace qb::update
