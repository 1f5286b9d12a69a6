/*
 * Turns a thrown exception into an HTTP status and a JSON body. The three error types build their
 * finished body in the constructor and hand it to HttpError, so renderError only copies it out. A
 * database error carries just its SQLSTATE and texts, so its status is worked out here, by
 * statusForSqlState. Failures with no answer of their own end in unexpected, which picks the
 * body's shape from the request path.
 */
#include "errors.h"

#include <iostream>

namespace qb {

namespace {

// An empty detail or hint goes out as JSON null, not as "".
json orNull(const std::string& s) {
    return s.empty() ? json(nullptr) : json(s);
}

// substr stops at the end of a shorter path, so "/au" simply compares unequal to "/auth/".
bool under(std::string_view path, std::string_view prefix) {
    return path.substr(0, prefix.size()) == prefix;
}

// Paths outside auth and storage, "/dev/mail" for one, get the table API's shape.
RenderedError unexpected(std::string_view path) {
    if (under(path, "/auth/"))
        return {500, {{"code", 500}, {"error_code", "unexpected_failure"}, {"msg", "Unexpected failure"}}};
    if (under(path, "/storage/"))
        return {500, {{"statusCode", "500"}, {"error", "internal"}, {"message", "Unexpected failure"}}};
    return {500, {{"code", "PGRST000"}, {"message", "Internal server error"}, {"details", nullptr}, {"hint", nullptr}}};
}

}  // namespace

TableError::TableError(int status, const std::string& code, const std::string& message, json details, json hint)
    : HttpError(status, json{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}}) {}

AuthError::AuthError(int status, const std::string& errorCode, const std::string& msg)
    : HttpError(status, json{{"code", status}, {"error_code", errorCode}, {"msg", msg}}) {}

StorageError::StorageError(int status, const std::string& error, const std::string& message)
    : HttpError(status, json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}}) {}

// The order of the tests matters: exact codes come before the two-character classes that contain
// them. So 25006 gives 405 although class 25 gives 500, and P0001 gives 400 although the rest of
// P0 gives 500. A state matched by no test, such as 22P02, is a 400.
int statusForSqlState(const std::string& s, bool anonymous) {
    auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
    if (s == "42501") return anonymous ? 401 : 403;
    if (s == "23503" || s == "23505") return 409;
    if (s == "25006") return 405;
    if (s == "42883" || s == "42P01") return 404;
    if (s == "42P17") return 500;
    if (starts("08") || starts("53")) return 503;
    if (starts("0L") || starts("0P") || starts("28")) return 403;
    if (starts("54")) return 413;
    if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") || starts("3B") || starts("40") ||
        starts("55") || starts("57") || starts("58") || starts("F0") || starts("HV") || starts("XX"))
        return 500;
    if (s == "P0001") return 400;
    if (starts("P0")) return 500;
    return 400;
}

RenderedError renderError(std::exception_ptr error, std::string_view path) {
    try {
        // Rethrowing a null exception_ptr is undefined, so a null one skips to the final return
        // and becomes a 500.
        if (error) std::rethrow_exception(error);
    } catch (const HttpError& e) {
        return {e.status, e.body};
    } catch (const PgError& e) {
        if (!under(path, "/rest/")) {
            std::cerr << "database error " << e.sqlstate << " on " << path.substr(0, 200) << std::endl;
            return unexpected(path);
        }
        int status = statusForSqlState(e.sqlstate, e.anonymous);
        // Only server-side failures are logged; a duplicate key (23505, status 409) goes to the
        // client without a log line.
        if (status >= 500) std::cerr << "table API: database error " << e.sqlstate << ": " << e.what() << std::endl;
        return {
            status,
            json{{"code", e.sqlstate}, {"message", e.what()}, {"details", orNull(e.detail)}, {"hint", orNull(e.hint)}}};
    } catch (const std::exception& e) {
        // Outside the table API a message may quote a secret (a token, a code).
        std::cerr << "unexpected failure on " << path.substr(0, 200) << (under(path, "/rest/") ? ": " : "")
                  << (under(path, "/rest/") ? e.what() : "") << std::endl;
    } catch (...) {
        std::cerr << "unexpected failure on " << path.substr(0, 200) << std::endl;
    }
    return unexpected(path);
}

}  // namespace qb
