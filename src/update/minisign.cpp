/*
 * Reads Minisign keys and signatures from text and checks data against them with libsodium. The
 * two parse() functions split the text into lines, decode the Base64 and cut the bytes into
 * algorithm, key id and key or signature. Both verify functions then start the library, check the
 * key id and the signed trusted comment, and check the message last, so a wrong key is reported
 * before the package is read. A failure at any step is thrown as UpdateError; returning normally
 * means the check passed.
 */
#include "update/minisign.h"

#include "base/base64.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "update/error.h"

namespace qb::update {
namespace {

void ensureSodium() {
    // Runs sodium_init() once even if several threads verify at the same time. If it throws, the
    // flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw UpdateError("the signature library failed to start");
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines(std::string_view text) {
    // The views point into text, so the caller must keep that alive. A final line end adds no
    // empty line, but one in the middle does: "a\n\nb" gives three lines.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Returns nullopt instead of throwing, so that MinisignPublicKey::parse() can go on to the next
// accepted form.
std::optional<MinisignPublicKey> keyFromLine(std::string_view line) {
    std::string raw;
    try {
        raw = decodeBase64(trim(line), "public key");
    } catch (const UpdateError&) {
        return std::nullopt;
    }
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all; the key therefore
    // starts at offset 10.
    if (raw.size() != 2 + 8 + 32 || raw.compare(0, 2, "Ed") != 0) return std::nullopt;
    MinisignPublicKey k;
    std::memcpy(k.keyId.data(), raw.data() + 2, 8);
    std::memcpy(k.key.data(), raw.data() + 10, 32);
    return k;
}

std::optional<MinisignPublicKey> keyFromFileText(std::string_view text) {
    auto ls = lines(trim(text));
    // Only the comment's prefix is checked; the rest of that line is dropped.
    if (ls.size() != 2 || !startsWith(ls[0], "untrusted comment:")) return std::nullopt;
    return keyFromLine(ls[1]);
}

}  // namespace

std::string decodeBase64(std::string_view text, std::string_view what) {
    // Empty text is refused here, before the decoder sees it, so a blank field is an error and not
    // a value of zero bytes.
    auto bytes = text.empty() ? std::nullopt : base64_decode(text);
    if (!bytes) throw UpdateError(std::string(what) + " is not valid Base64");
    return *bytes;
}

std::string keyIdHex(const KeyId& id) {
    // Minisign prints the id as a little-endian 64-bit number in upper-case
    // hex without leading zeros.
    std::uint64_t value = 0;
    // Starts at the last byte, which is the most significant: an id of 0x34, 0x12 and six zero
    // bytes gives "1234".
    for (std::size_t i = id.size(); i-- > 0;) value = (value << 8) | id[i];
    // Room for 16 hex digits and the closing NUL.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return buf;
}

MinisignPublicKey MinisignPublicKey::parse(std::string_view text) {
    text = trim(text);
    // The forms are tried from the plainest to the most wrapped. A wrapped key file may decode as
    // Base64 here, but it then fails the check for 42 bytes and "Ed" and falls through to the last
    // form.
    if (auto k = keyFromLine(text)) return *k;
    if (auto k = keyFromFileText(text)) return *k;
    std::string decoded;
    try {
        decoded = decodeBase64(text, "public key");
    } catch (const UpdateError&) {
        throw UpdateError("the update public key is not a Minisign public key");
    }
    if (auto k = keyFromFileText(decoded)) return *k;
    throw UpdateError("the update public key is not a Minisign public key");
}

MinisignSignature MinisignSignature::parse(std::string_view text) {
    auto ls = lines(trim(text));
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (ls.size() != 4 || !startsWith(ls[0], "untrusted comment:"))
        throw UpdateError("the update signature is not a Minisign signature");
    std::string raw = decodeBase64(trim(ls[1]), "the update signature");
    if (raw.size() != 2 + 8 + 64) throw UpdateError("the update signature has the wrong length");
    MinisignSignature s;
    // The two tags differ only in the case of the second letter, so this comparison must stay
    // case-sensitive.
    if (raw.compare(0, 2, "ED") == 0)
        s.prehashed = true;
    else if (raw.compare(0, 2, "Ed") == 0)
        s.prehashed = false;
    else
        throw UpdateError("the update signature uses an unknown algorithm");
    std::memcpy(s.keyId.data(), raw.data() + 2, 8);
    std::memcpy(s.signature.data(), raw.data() + 10, 64);

    constexpr std::string_view prefix = "trusted comment: ";
    if (!startsWith(ls[2], prefix)) throw UpdateError("the update signature has no trusted comment");
    // Kept without trimming, because the global signature covers these exact bytes.
    s.trustedComment = std::string(ls[2].substr(prefix.size()));
    std::string global = decodeBase64(trim(ls[3]), "the update signature's global signature");
    if (global.size() != 64) throw UpdateError("the update signature's global signature has the wrong length");
    std::memcpy(s.globalSignature.data(), global.data(), 64);
    return s;
}

namespace {

void checkKeyAndGlobal(const MinisignSignature& sig, const MinisignPublicKey& key) {
    // The id only tells which key was meant and gives a clearer message than a failed check would.
    // The proof comes from the signature checks that follow.
    if (sig.keyId != key.keyId)
        throw UpdateError("the update was signed with another key (key id " + keyIdHex(sig.keyId) + ", expected " +
                          keyIdHex(key.keyId) + ")");
    // The global signature covers the 64 signature bytes followed directly by the trusted comment.
    // This ties the comment to this one signature, so neither can be exchanged alone.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
        throw UpdateError("the update signature's trusted comment does not verify");
}

void checkMessage(const std::uint8_t* msg, std::size_t len, const MinisignSignature& sig,
                  const MinisignPublicKey& key) {
    if (crypto_sign_verify_detached(sig.signature.data(), msg, len, key.key.data()) != 0)
        throw UpdateError("the update package does not match its signature");
}

}  // namespace

void verifyMinisign(std::span<const std::uint8_t> data, const MinisignSignature& sig, const MinisignPublicKey& key) {
    ensureSodium();
    checkKeyAndGlobal(sig, key);
    if (sig.prehashed) {
        // The digest must have the full 64 bytes and use no key, because the signature was made
        // over exactly that BLAKE2b output.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        checkMessage(digest.data(), digest.size(), sig, key);
    } else {
        checkMessage(data.data(), data.size(), sig, key);
    }
}

void verifyMinisignFile(const std::filesystem::path& file, const MinisignSignature& sig, const MinisignPublicKey& key) {
    ensureSodium();
    checkKeyAndGlobal(sig, key);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UpdateError("cannot read the downloaded update package");
    std::vector<std::uint8_t> buf(1 << 16);
    if (sig.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        // So gcount() is hashed before the loop tests the stream again: a 3000-byte file takes one
        // pass that adds 3000 bytes.
        while (in) {
            in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
            crypto_generichash_update(&state, buf.data(), static_cast<unsigned long long>(in.gcount()));
        }
        // Reaching the end of the file sets eof and fail but not bad, so this catches only real
        // read errors.
        if (in.bad()) throw UpdateError("cannot read the downloaded update package");
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash_final(&state, digest.data(), digest.size());
        checkMessage(digest.data(), digest.size(), sig, key);
    } else {
        // This form signs the file itself and the library call takes the message in one piece, so
        // the whole package is held in memory.
        std::vector<std::uint8_t> all;
        while (in) {
            in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
            all.insert(all.end(), buf.begin(), buf.begin() + in.gcount());
        }
        if (in.bad()) throw UpdateError("cannot read the downloaded update package");
        checkMessage(all.data(), all.size(), sig, key);
    }
}

}  // namespace qb::update
