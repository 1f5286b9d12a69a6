// HS256 access tokens and the caller's identity for each request.
#include "errors.h"
#include "app.h"
#include "base64url.h"

#include <sodium.h>
#include <strings.h>

#include <array>
#include <mutex>

namespace qb {

namespace {

// If the callback throws, the once_flag stays unset and the next call tries again. sodium_init
// returns 1 when the library is already set up, so only a negative result is a failure.
void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    });
}

// The init, update and final calls take a key of any length, where the one-shot function expects a
// fixed-size key. The state is derived from the secret, so it is wiped before returning.
std::array<unsigned char, crypto_auth_hmacsha256_BYTES> hmac(const std::string& input, const std::string& secret) {
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    crypto_auth_hmacsha256_final(&st, mac.data());
    sodium_memzero(&st, sizeof st);
    return mac;
}

// An empty value never matches, so a key left blank in the configuration cannot be met by a blank
// header. The size check also keeps sodium_memcmp, whose time does not depend on the contents,
// inside both buffers.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.empty() || a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

TableError jwtError(const std::string& code, const std::string& message) {
    return TableError(401, code, message);
}

}  // namespace

// The MAC covers the encoded "header.payload" text, not the JSON, and verifyJwt recomputes it over
// the same characters. No claims are added here: a payload without a numeric exp gets signed, but
// verifyJwt will refuse it.
std::string signJwt(const json& payload, const std::string& secret) {
    ensureSodium();
    std::string header = json{{"alg", "HS256"}, {"typ", "JWT"}}.dump();
    std::string body = payload.dump();
    std::string input = base64url(reinterpret_cast<const unsigned char*>(header.data()), header.size()) + "." +
                        base64url(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    auto mac = hmac(input, secret);
    return input + "." + base64url(mac.data(), mac.size());
}

// Gives the claims, or nullopt with a one-word reason in why, which may be null. authenticate
// compares these words, so changing "expired" or "signature" changes its replies. The payload is
// parsed as JSON only once the signature has matched.
std::optional<json> verifyJwt(const std::string& token, const std::string& secret,
                              std::chrono::system_clock::time_point now, std::string* why) {
    ensureSodium();
    auto fail = [&](const char* reason) -> std::optional<json> {
        if (why) *why = reason;
        return std::nullopt;
    };
    size_t d1 = token.find('.');
    // Without a first dot, d2 takes npos too, since npos + 1 would wrap to 0 and restart the
    // search.
    size_t d2 = d1 == std::string::npos ? d1 : token.find('.', d1 + 1);
    // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed.
    if (d2 == std::string::npos || token.find('.', d2 + 1) != std::string::npos) return fail("malformed");
    auto header = unbase64url(token.substr(0, d1));
    auto payload = unbase64url(token.substr(d1 + 1, d2 - d1 - 1));
    auto sig = unbase64url(token.substr(d2 + 1));
    if (!header || !payload || !sig) return fail("malformed");
    // With exceptions off, bad JSON yields a discarded value, which is_object then rejects.
    json h = json::parse(*header, nullptr, false);
    // The algorithm is fixed here, so a token cannot pick another one, such as "none".
    if (!h.is_object() || !h.contains("alg") || h["alg"] != "HS256") return fail("algorithm");
    auto mac = hmac(token.substr(0, d2), secret);
    if (sig->size() != mac.size() || sodium_memcmp(sig->data(), mac.data(), mac.size()) != 0) return fail("signature");
    json p = json::parse(*payload, nullptr, false);
    if (!p.is_object()) return fail("malformed");
    if (!p.contains("exp") || !p["exp"].is_number()) return fail("expiry");
    double exp = p["exp"].get<double>();
    double nowSec = std::chrono::duration<double>(now.time_since_epoch()).count();
    // There is no leeway: at second 1000 a token with exp 1000 has expired and one with exp 1001
    // still passes.
    if (exp <= nowSec) return fail("expired");
    return p;
}

// The apikey header only admits the request; the bearer token then decides the role.
Caller authenticate(const App& app, const httplib::Request& req) {
    const Config& cfg = app.config;
    if (!req.has_header("apikey"))
        throw HttpError(401, json{{"message", "No API key found in request"},
                                  {"hint", "No `apikey` request header or url param was found."}});
    std::string apikey = req.get_header_value("apikey");
    bool publishable = sameSecret(apikey, cfg.publishableKey);
    bool service = !publishable && sameSecret(apikey, cfg.serviceKey);
    if (!publishable && !service)
        throw HttpError(401, json{{"message", "Invalid API key"},
                                  {"hint", "Double check your Supabase `anon` or `service_role` API key."}});

    std::string bearer;
    if (req.has_header("Authorization")) {
        std::string auth = req.get_header_value("Authorization");
        // The scheme matches in any letter case but needs its trailing space, so a bare "Bearer"
        // is refused.
        if (auth.size() < 7 || strncasecmp(auth.c_str(), "Bearer ", 7) != 0)
            throw jwtError("PGRST301", "Expected a bearer token in the Authorization header");
        bearer = auth.substr(7);
    }
    // With no bearer token the API key stands in for it, so the caller becomes anon or
    // service_role by the key it sent.
    if (bearer.empty()) bearer = apikey;
    if (sameSecret(bearer, cfg.publishableKey)) return Caller{"anon", json{{"role", "anon"}}};
    if (sameSecret(bearer, cfg.serviceKey)) return Caller{"service_role", json{{"role", "service_role"}}};

    std::string why;
    auto claims = verifyJwt(bearer, cfg.jwtSecret, app.now(), &why);
    if (!claims) {
        if (why == "expired") throw jwtError("PGRST303", "JWT expired");
        if (why == "signature") throw jwtError("PGRST301", "JWSError JWSInvalidSignature");
        throw jwtError("PGRST301", "JWT could not be decoded");
    }
    // A valid signature is not enough: the token must also carry the authenticated role and a text
    // sub.
    if (claims->value("role", "") != "authenticated" || !claims->contains("sub") || !(*claims)["sub"].is_string())
        throw jwtError("PGRST301", "JWT has no valid user role");
    return Caller{"authenticated", *claims};
}

}  // namespace qb
