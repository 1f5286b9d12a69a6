/*
 * Checks Minisign keys and signatures from the fixtures folder, first as they are and then in
 * altered copies that must be refused. The altered copies are made line by line: lineOf() picks a
 * line, editLine() changes its decoded bytes, and withLine() swaps in other text. expectRefused()
 * then parses and verifies in one go and matches the error text. Line numbers count from zero: in
 * a signature file, 1 is the signature, 2 the trusted comment and 3 the global signature; in a key
 * file, 1 is the key.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fixtures.h"
#include "update/error.h"

namespace qb::update {
namespace {

using test::fixture;

// Returns a view, not a copy, so the string must outlive every use of the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Applies `edit` to the decoded bytes of line `index` and encodes them again.
std::string editLine(const std::string& sig, int index, const std::function<void(std::string&)>& edit) {
    // Editing the decoded bytes keeps the line valid Base64, so a refusal comes from a later check
    // than the decoding.
    std::string raw = test::fromBase64(test::lineOf(sig, index));
    edit(raw);
    return test::withLine(sig, index, test::toBase64(raw));
}

void expectRefused(const std::string& package, const std::string& sigText, const std::string& keyText,
                   const std::string& message, const std::string& name) {
    try {
        // Parsing and verifying share one try block, so the message tells which stage refused the
        // input. C++ does not fix which argument is parsed first, so only one of the two texts
        // should be bad.
        verifyMinisign(bytes(package), MinisignSignature::parse(sigText), MinisignPublicKey::parse(keyText));
        ADD_FAILURE() << name << ": accepted";
    } catch (const UpdateError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << name << ": " << e.what();
    }
}

TEST(MinisignTest, AcceptsBothFormatsAndEveryKeySpelling) {
    const std::string package = fixture("package.bin");
    const std::string keyFile = fixture("key.pub");
    const std::string keyLine = test::lineOf(keyFile, 1);
    // Three spellings of one key: Base64 of the whole key file (the form testSettings() uses), the
    // file's own text, and its key line alone. With two signatures each, that makes six
    // combinations, verified both from memory and from disk.
    for (const std::string& keyText : {test::toBase64(keyFile), keyFile, keyLine}) {
        for (const char* sigName : {"package.ED.minisig", "package.Ed.minisig"}) {
            const MinisignSignature sig = MinisignSignature::parse(fixture(sigName));
            // The two fixture names differ only in the case of one letter, so the fixtures folder
            // needs a case-sensitive file system.
            EXPECT_EQ(sig.prehashed, std::string(sigName) == "package.ED.minisig");
            EXPECT_NO_THROW(verifyMinisign(bytes(package), sig, MinisignPublicKey::parse(keyText))) << sigName;
            EXPECT_NO_THROW(
                verifyMinisignFile(test::fixtureDir() / "package.bin", sig, MinisignPublicKey::parse(keyText)))
                << sigName;
        }
    }
    // The parsed comment comes without its "trusted comment: " prefix.
    EXPECT_EQ(MinisignSignature::parse(fixture("package.ED.minisig")).trustedComment, "quillarbent 0.5.0");
}

TEST(MinisignTest, KeyIdPrintsLikeMinisign) {
    const std::string keyFile = fixture("key.pub");
    // The expected id is cut from the key file's own comment line, so the test still holds when
    // the key pair is generated anew.
    const std::string printed =
        test::lineOf(keyFile, 0).substr(std::string("untrusted comment: minisign public key ").size());
    EXPECT_EQ(keyIdHex(MinisignPublicKey::parse(keyFile).keyId), printed);

    // The generated key above has a random id; these cover the leading zeros
    // that only one id in sixteen has.
    struct Case {
        KeyId id;
        const char* text;
    };
    // The id prints as a little-endian number in hex, without leading zeros. In the first case the
    // last byte, 0A, comes first and loses its zero, giving AD4217F8B843BC4 with 15 digits; with
    // FA in its place all 16 remain.
    for (const Case& c : std::vector<Case>{
             {{0xC4, 0x3B, 0x84, 0x8B, 0x7F, 0x21, 0xD4, 0x0A}, "AD4217F8B843BC4"},
             {{0xC4, 0x3B, 0x84, 0x8B, 0x7F, 0x21, 0xD4, 0xFA}, "FAD4217F8B843BC4"},
             {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
             {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
         })
        EXPECT_EQ(keyIdHex(c.id), c.text);
}

TEST(MinisignTest, RefusesEveryTamperedOrForeignSignature) {
    const std::string package = fixture("package.bin");
    const std::string key = test::toBase64(fixture("key.pub"));
    const std::string ed = fixture("package.ED.minisig");
    const std::string legacy = fixture("package.Ed.minisig");
    const std::string other = fixture("package.other.minisig");
    std::string edited = package;
    // Flips a single bit. The fixture must be longer than 2999 bytes for both this edit and the
    // "cut short" case below to change it.
    edited[100] ^= 1;

    struct Case {
        std::string name, package, sig, message;
    };
    // The messages pin down the order of the checks. The key id is compared first, then the global
    // signature, then the package. A decoded signature line holds 2 algorithm bytes, 8 key id
    // bytes and the signature itself, so replace(2, 8, ...) swaps only the id, and raw[20] lies
    // inside the signature. Changing raw[1] to 'd' turns ED into Ed: the global signature does not
    // cover those two bytes and still passes, so the refusal comes from the package check, which
    // now expects a signature over the unhashed package.
    const std::vector<Case> cases = {
        {"package changed (ED)", edited, ed, "does not match its signature"},
        {"package changed (Ed)", edited, legacy, "does not match its signature"},
        {"package cut short", package.substr(0, 2999), ed, "does not match its signature"},
        {"another key", package, other, "signed with another key"},
        {"another key's signature under our key id", package,
         editLine(other, 1,
                  [&](std::string& raw) { raw.replace(2, 8, test::fromBase64(test::lineOf(ed, 1)).substr(2, 8)); }),
         "trusted comment does not verify"},
        {"trusted comment edited", package, test::withLine(ed, 2, "trusted comment: quillarbent 9.9.9"),
         "trusted comment does not verify"},
        {"global signature from another signature", package, test::withLine(ed, 3, test::lineOf(legacy, 3)),
         "trusted comment does not verify"},
        // The global signature covers the signature bytes too.
        {"signature bytes changed", package, editLine(ed, 1, [](std::string& raw) { raw[20] ^= 1; }),
         "trusted comment does not verify"},
        {"prehashed flag dropped", package, editLine(ed, 1, [](std::string& raw) { raw[1] = 'd'; }),
         "does not match its signature"},
        {"unknown algorithm", package, editLine(ed, 1, [](std::string& raw) { raw[1] = 'X'; }), "unknown algorithm"},
        {"signature line too short", package, editLine(ed, 1, [](std::string& raw) { raw.pop_back(); }),
         "wrong length"},
        {"global signature too short", package, editLine(ed, 3, [](std::string& raw) { raw.pop_back(); }),
         "wrong length"},
        {"signature line not Base64", package, test::withLine(ed, 1, "not*base64"), "not valid Base64"},
        {"no trusted comment", package, test::withLine(ed, 2, "comment: quillarbent 0.5.0"), "no trusted comment"},
        {"lines missing", package, test::lineOf(ed, 0) + "\n" + test::lineOf(ed, 1) + "\n", "not a Minisign signature"},
        {"empty", package, "", "not a Minisign signature"},
    };
    // The key is the good one in each case; only the package or the signature text varies.
    for (const auto& c : cases) expectRefused(c.package, c.sig, key, c.message, c.name);
}

TEST(MinisignTest, RefusesKeysThatAreNotMinisignKeys) {
    const std::string keyFile = fixture("key.pub");
    const std::string keyLine = test::lineOf(keyFile, 1);
    std::string shortKey = test::fromBase64(keyLine);
    shortKey.pop_back();
    std::string otherAlg = test::fromBase64(keyLine);
    // This makes the algorithm ED, which is accepted in a signature but not in a key.
    otherAlg[1] = 'D';
    // The key line alone is accepted as plain text, as the first test shows, but not when it is
    // wrapped in Base64 again. In the last entry the key line is intact and only the comment line
    // above it is not the usual one.
    for (const std::string& text : {std::string(), std::string("not a key"), test::toBase64("hello"),
                                    test::toBase64(shortKey), test::toBase64(otherAlg),
                                    test::toBase64(keyLine),  // the line alone, encoded once more
                                    test::toBase64("comment\n" + keyLine + "\n")}) {
        EXPECT_THROW(MinisignPublicKey::parse(text), UpdateError) << text;
    }
}

}  // namespace
}  // namespace qb::update
