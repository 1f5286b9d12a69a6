/*
 * Turns bytes into Base64 text and back by shifting them through an integer, three bytes against
 * four letters of 6 bits. Both directions take the same alphabet choice, and text has to be
 * decoded with the one it was written in. The decoder is strict: for given bytes it accepts
 * exactly the text the encoder would produce.
 */
#include "base/base64.h"

namespace qb {

namespace {

const char* letters(Base64 alphabet) {
    return alphabet == Base64::Standard ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                        : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

// Gives -1 for a character outside the chosen alphabet, which includes "=" and white space.
int value_of(char c, Base64 alphabet) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (alphabet == Base64::Standard) {
        if (c == '+') return 62;
        if (c == '/') return 63;
    } else {
        if (c == '-') return 62;
        if (c == '_') return 63;
    }
    return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes, Base64 alphabet) {
    const char* abc = letters(alphabet);
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte from 0x80 up would otherwise sign-extend
        // and spoil the bits of its neighbours.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += abc[v >> 6 & 63];
        out += abc[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte fills two letters and two fill three, with zero bits at the end: "f"
        // is 0x66, which splits into 25 and 32, "Zg".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        if (rest == 2) out += abc[v >> 6 & 63];
        if (alphabet == Base64::Standard) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet) {
    if (alphabet == Base64::Standard) {
        if (text.size() % 4 != 0) return std::nullopt;
        std::size_t pad = 0;
        while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
        text.remove_suffix(pad);
    }
    // A single letter past a whole group holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = value_of(c, alphabet);
        if (v < 0) return std::nullopt;
        // At most 12 unwritten bits are held at a time, so the mask drops just bits already
        // written out.
        buffer = (buffer << 6 | static_cast<unsigned>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(buffer >> bits & 0xff);
        }
    }
    // "Zg" leaves four zero bits, while "Zh" leaves 0001 and is refused, since both would
    // otherwise decode to "f".
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace qb
