/*
 * Builds the server's configuration in two passes: command-line options first, then environment
 * variables through the lookup function the caller passes in. Options and database settings that
 * are not given keep the defaults of Config, while the five secrets come from the environment
 * alone and must all be present. Every problem is thrown as std::invalid_argument, so a Config
 * that is returned has passed all the checks here.
 */
#include "server.h"

#include <stdexcept>

namespace qb {

namespace {

// The flag name serves only the error message, which is why an environment variable's name can be
// passed too.
int parseInt(const std::string& flag, const std::string& value, int min, int max) {
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stol() stops at the first character it can't use, so "80x" gives used = 2 against a size of
    // 3 and is refused. The empty text needs its own test because used and size are both 0. The
    // range is checked while v is still a long, before narrowing to int.
    if (used != value.size() || value.empty() || v < min || v > max)
        throw std::invalid_argument(flag + " needs a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", got \"" + value + "\"");
    return static_cast<int>(v);
}

}  // namespace

Config parseConfig(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv) {
    Config c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value so the loop doesn't read it as an option. The next argument is
        // taken whatever it looks like, even when it starts with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--port")
            c.port = parseInt(a, value(), 1, 65535);
        else if (a == "--data")
            c.dataDir = value();
        else if (a == "--dev")
            c.dev = true;
        else if (a == "--auto-confirm")
            c.autoConfirm = true;
        else if (a == "--max-rows")
            c.maxRows = parseInt(a, value(), 1, 1000000);
        else if (a == "--access-token-ttl")
            c.accessTokenTtl = parseInt(a, value(), 1, 31 * 24 * 3600);
        else if (a == "--refresh-reuse-seconds")
            c.refreshReuseInterval = parseInt(a, value(), 0, 3600);
        else if (a == "--signed-url-min-seconds")
            c.signedUrlMinSeconds = parseInt(a, value(), 0, 3600);
        else
            throw std::invalid_argument("unknown option " + a);
    }

    // An unset variable and an empty one look the same from here on: defaults stay in place, and a
    // secret counts as missing.
    auto env = [&](const char* name) -> std::string {
        const char* v = getenv(name);
        return v ? v : "";
    };
    if (auto h = env("QB_PG_HOST"); !h.empty()) c.pgHost = h;
    if (auto p = env("QB_PG_PORT"); !p.empty()) c.pgPort = parseInt("QB_PG_PORT", p, 1, 65535);
    if (auto d = env("QB_PG_DB"); !d.empty()) c.pgDb = d;

    struct Secret {
        const char* name;
        std::string* into;
    } secrets[] = {{"QB_PG_AUTHENTICATOR_PASSWORD", &c.authenticatorPassword},
                   {"QB_PG_SERVER_PASSWORD", &c.serverPassword},
                   {"QB_JWT_SECRET", &c.jwtSecret},
                   {"QB_PUBLISHABLE_KEY", &c.publishableKey},
                   {"QB_SERVICE_KEY", &c.serviceKey}};
    std::string missing;
    // Goes through all the secrets before throwing, so one error names every missing variable.
    for (auto& s : secrets) {
        *s.into = env(s.name);
        if (s.into->empty()) missing += (missing.empty() ? "" : ", ") + std::string(s.name);
    }
    if (!missing.empty())
        throw std::invalid_argument("missing secret(s) in the environment: " + missing +
                                    " (the run and test scripts load them from .data/secrets.env)");
    // Counts bytes, not characters, where the secret holds non-ASCII text.
    if (c.jwtSecret.size() < 32) throw std::invalid_argument("QB_JWT_SECRET must be at least 32 characters");
    if (c.publishableKey == c.serviceKey)
        throw std::invalid_argument("QB_PUBLISHABLE_KEY and QB_SERVICE_KEY must differ");
    return c;
}

}  // namespace qb
