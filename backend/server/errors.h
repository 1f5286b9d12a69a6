// The errors of each API area, each in the JSON shape its clients expect,
// and the one place that turns any failure into a response: the server's
// exception handler. Handlers throw these and never catch them to answer.
#pragma once

#include "core.h"

#include <exception>
#include <string>
#include <string_view>

namespace qb {

// Table API: {code, message, details, hint}.
struct TableError : HttpError {
    TableError(int status, const std::string& code, const std::string& message, json details = nullptr,
               json hint = nullptr);
};

// Auth API: {code (the status), error_code, msg}.
struct AuthError : HttpError {
    AuthError(int status, const std::string& errorCode, const std::string& msg);
};

// Storage API: {statusCode (text), error, message}.
struct StorageError : HttpError {
    StorageError(int status, const std::string& error, const std::string& message);
};

// HTTP status for a SQLSTATE, as the hosted table API maps them.
int statusForSqlState(const std::string& state, bool anonymous);

struct RenderedError {
    int status;
    json body;
};

// The response for a failure while serving `path`. An HttpError answers as
// it stands. A database error is given in the table API's shape with the
// status its SQLSTATE maps to; in the auth and storage APIs, whose database
// work is the server's own, it is an unexpected failure (logged by state
// only: statements may carry secrets). Anything else is a 500.
RenderedError renderError(std::exception_ptr error, std::string_view path);

}  // namespace qb
