// Shared pieces of the backend server: configuration, database access under
// the caller's role, the caller's identity, and the route registration entry
// points of each API area.
#pragma once

#include "core.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct Config {
    int port = 54321;
    std::string dataDir;                // stored objects, mail sink
    std::string pgHost = "127.0.0.1";   // QB_PG_HOST
    int pgPort = 54329;                 // QB_PG_PORT
    std::string pgDb = "quillarbent";   // QB_PG_DB
    std::string authenticatorPassword;  // QB_PG_AUTHENTICATOR_PASSWORD (role authenticator)
    std::string serverPassword;         // QB_PG_SERVER_PASSWORD (role qb_server)
    std::string jwtSecret;              // QB_JWT_SECRET
    std::string publishableKey;         // QB_PUBLISHABLE_KEY
    std::string serviceKey;             // QB_SERVICE_KEY
    bool dev = false;                   // --dev: loopback-only mail sink, consent page, admin fixtures
    bool autoConfirm = false;           // --auto-confirm: sign-up returns a session at once
    int maxRows = 1000;                 // --max-rows
    int accessTokenTtl = 3600;          // --access-token-ttl seconds
    size_t maxBodyBytes = 16 * 1024 * 1024;
    std::string siteUrl = "quillarbent://auth";  // fallback redirect target
    std::vector<std::string> redirectAllowList = {"quillarbent://auth", "quillarbent://auth/callback"};
    int emailInterval = 60;         // seconds between two mails of one kind to one account
    int refreshReuseInterval = 10;  // --refresh-reuse-seconds: a rotated refresh token may still be presented
    int signedUrlMinSeconds = 1;    // --signed-url-min-seconds: the shortest lifetime of a signed link
};

class Tx {
  public:
    virtual ~Tx() = default;
    virtual Rows exec(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) = 0;
    virtual void commit() = 0;
    // Runs the statements in order (one round trip where the connection
    // allows), then commits if asked. Each statement's result is handed to
    // `each` (with its index) where it stands, without copying.
    virtual void execEach(const std::vector<std::string>& sqls, const std::vector<std::optional<std::string>>& params,
                          bool thenCommit, const std::function<void(size_t, const ResultView&)>& each) {
        for (size_t i = 0; i < sqls.size(); ++i) each(i, RowsView(exec(sqls[i], params)));
        if (thenCommit) commit();
    }
};

class Db {
  public:
    virtual ~Db() = default;
    // A transaction on the API connection (role authenticator) that has run
    // SET LOCAL ROLE <caller.role> and set request.jwt.claims, so row policies apply.
    virtual std::unique_ptr<Tx> asCaller(const Caller& caller) = 0;
    // A transaction as the server's own role (qb_server: no superuser, only
    // grants on the auth tables and reads of the storage metadata), for the
    // auth and storage internals and the table API's catalogue.
    virtual std::unique_ptr<Tx> asAdmin() = 0;
};

struct App {
    Config config;
    std::shared_ptr<Db> db;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// Checks the apikey header and the bearer token: the publishable key as bearer
// (or no bearer) is the anonymous role, the service key is service_role, a valid
// access token is its user. Throws HttpError 401 otherwise. (auth area)
Caller authenticate(const App& app, const httplib::Request& req);

// HS256 tokens. (auth area)
std::string signJwt(const json& payload, const std::string& secret);
// Returns the payload if the signature matches and exp is in the future; else
// nullopt with *why set to a short reason.
std::optional<json> verifyJwt(const std::string& token, const std::string& secret,
                              std::chrono::system_clock::time_point now, std::string* why = nullptr);

void registerRestRoutes(httplib::Server& server, App& app);     // /rest/v1
void registerAuthRoutes(httplib::Server& server, App& app);     // /auth/v1 (+ dev pages)
void registerStorageRoutes(httplib::Server& server, App& app);  // /storage/v1

}  // namespace qb
