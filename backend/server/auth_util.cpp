/*
 * Wraps libsodium and plain string loops in stateless functions, except that libsodium must be
 * initialised once through initCrypto() before the random and hash functions run. Raw bytes from
 * the random, SHA-256 and HMAC calls leave as text, through base64url() or as hex. On the request
 * side, parseForm() splits a body and hands each half to urlDecode(), while bearerToken() relies
 * on lower() to match the scheme. Malformed escapes and absent headers give a plain result instead
 * of an exception, whereas cell() and isNull() throw on a bad index.
 */
#include "auth_util.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <iostream>

namespace qb::util {

void initCrypto() {
    // sodium_init() returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomToken(size_t bytes) {
    // The default of 32 bytes gives 43 characters of text.
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    return base64url(buf.data(), buf.size());
}

std::string newUuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Keeps the low four bits and forces the high ones to the version: 0xab becomes 0x4b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // Sets the top two bits to the variant 10, so 0xff becomes 0xbf and the digit here is one of
    // 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating NUL.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// Checks the 8-4-4-4-12 shape only: either letter case passes, and the version and variant digits
// are not examined.
bool isUuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string sha256Hex(std::string_view data) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Two digits per byte plus the NUL that sodium_bin2hex() writes, which the conversion to
    // std::string on return depends on.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

std::string sha256Base64url(std::string_view data) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return base64url(h, sizeof h);
}

std::string hmacBase64url(std::string_view key, std::string_view message) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    // The multi-part calls accept a key of any length; the one-shot crypto_auth_hmacsha256()
    // requires exactly 32 bytes.
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&st, mac);
    return base64url(mac, sizeof mac);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // sodium_memcmp() takes a single length for both buffers, so unequal sizes must be settled
    // first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string urlEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are read unsigned because c >> 4 indexes the digit table: '/' is 0x2F and becomes
    // "%2F".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string urlDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // An escape needs two hex digits inside the text; otherwise the '%' is copied as it
        // stands, so "a%2" comes back unchanged.
        if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            // Only a literal '+' turns into a space; "%2B" was handled above and yields a real
            // plus.
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // The last pair sets pos to size() + 1, which ends the loop; pos equal to size() is still a
    // valid start for substr().
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view pair = body.substr(pos, amp - pos);
        // Skips the gaps left by "a=1&&b=2" or a trailing '&'.
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            // Splitting comes before decoding, so an encoded '&' or '=' stays part of its field.
            // Without '=', eq is npos and the whole pair is the name.
            std::string key = urlDecode(pair.substr(0, eq), true);
            std::string value = eq == std::string_view::npos ? "" : urlDecode(pair.substr(eq + 1), true);
            out[key] = value;
        }
        pos = amp + 1;
    }
    return out;
}

std::string htmlEscape(std::string_view s) {
    std::string out;
    // One pass over the input, so the '&' of an entity just written is never escaped again.
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool isLoopback(const httplib::Request& req) {
    const std::string& a = req.remote_addr;
    // rfind(..., 0) == 0 is a prefix test. It covers the whole 127.x.x.x range, also in the
    // IPv4-mapped form a dual-stack socket reports.
    return a == "127.0.0.1" || a == "::1" || a.rfind("127.", 0) == 0 || a.rfind("::ffff:127.", 0) == 0;
}

std::string bearerToken(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    // The scheme matches in any letter case, and more than its seven characters must be present.
    if (h.size() > 7 && lower(h.substr(0, 7)) == "bearer ") {
        std::string t = h.substr(7);
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    return {};
}

void replyJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The reference points into rows and is valid only while that result lives unchanged.
const std::string& cell(const Rows& rows, size_t row, size_t col) {
    const auto& v = rows.values.at(row).at(col);
    if (!v) throw std::runtime_error("unexpected NULL in result");
    return *v;
}

bool isNull(const Rows& rows, size_t row, size_t col) {
    return !rows.values.at(row).at(col).has_value();
}

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower() is undefined for negative values, hence the cast to unsigned char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace qb::util
