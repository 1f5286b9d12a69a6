// Minisign public keys and signatures (Ed25519), checked with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qb::update {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId keyId{};
    std::array<std::uint8_t, 32> key{};

    // Accepts the Base64 text of a whole public-key file (comment line and key
    // line), the key file's text itself, or the key line alone.
    static MinisignPublicKey parse(std::string_view text);
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": signs BLAKE2b-512 of the file; "Ed": the file itself
    KeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;  // text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature{};

    // Parses the text of a .minisig file.
    static MinisignSignature parse(std::string_view text);
};

std::string keyIdHex(const KeyId& id);

// Throws UpdateError unless the signature, made with this key, covers exactly
// these bytes and its trusted comment is intact.
void verifyMinisign(std::span<const std::uint8_t> data, const MinisignSignature& sig, const MinisignPublicKey& key);

// Same check over a file's contents, read from disk.
void verifyMinisignFile(const std::filesystem::path& file, const MinisignSignature& sig, const MinisignPublicKey& key);

// Strict standard Base64 (with padding); throws UpdateError with `what` on bad input.
std::string decodeBase64(std::string_view text, std::string_view what);

}  // namespace qb::update
