// Server start-up pieces: configuration from flags and environment, the
// PostgreSQL connection pools, and the handlers every route shares.
#pragma once

#include "app.h"

#include <functional>
#include <string>
#include <vector>

namespace qb {

// Reads the flags (--port N --data DIR --dev --auto-confirm --max-rows N
// --access-token-ttl S --refresh-reuse-seconds S --signed-url-min-seconds S) and the QB_* environment through getenv.
// Throws std::invalid_argument with a message for the user on a bad flag or a missing secret.
Config parseConfig(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv);

// Pooled libpq connections: role authenticator for callers, qb_server for the
// server's own bookkeeping. A broken connection is dropped and replaced.
std::shared_ptr<Db> makePgDb(const Config& config);

// CORS (preflight and response headers) and JSON bodies for errors that no
// handler answered (unknown route, oversized body, uncaught exception).
void installCommonHandlers(httplib::Server& server);

// Sets a JSON response body.
void sendJson(httplib::Response& res, int status, const std::string& jsonText);

}  // namespace qb
