// The pieces of the backend that every stage shares and that need neither the
// HTTP nor the database library: JSON, errors with a status, the caller, and
// a statement's result.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

using json = nlohmann::json;

// An error that becomes an HTTP response with a JSON body.
struct HttpError : std::runtime_error {
    int status;
    json body;
    HttpError(int status, json body)
        : std::runtime_error(body.value("message", body.value("msg", std::string("error")))),
          status(status),
          body(std::move(body)) {}
};

// Who is calling: the role the request runs as and the JWT claims passed to
// PostgreSQL as request.jwt.claims.
struct Caller {
    std::string role;  // "anon", "authenticated" or "service_role"
    json claims;       // at least {"role": ...}; for a user also sub, email, session_id
    std::optional<std::string> userId() const {
        if (claims.contains("sub") && claims["sub"].is_string()) return claims["sub"].get<std::string>();
        return std::nullopt;
    }
};

// A result of one parameterised statement. Values are text as PostgreSQL
// returns them; nullopt is SQL NULL.
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> values;
    long affected = 0;
};

// Read access to a statement's result wherever it is held.
struct ResultView {
    virtual ~ResultView() = default;
    virtual size_t rows() const = 0;
    // A value's text, or nullopt for SQL NULL.
    virtual std::optional<std::string_view> value(size_t row, size_t col) const = 0;
    // The values of a row's first n columns, as value() gives them.
    virtual void row(size_t row, std::optional<std::string_view>* cells, size_t n) const {
        for (size_t i = 0; i < n; ++i) cells[i] = value(row, i);
    }
};

struct RowsView : ResultView {
    Rows held;
    explicit RowsView(Rows r) : held(std::move(r)) {}
    size_t rows() const override { return held.values.size(); }
    std::optional<std::string_view> value(size_t r, size_t c) const override {
        auto& v = held.values[r][c];
        if (!v) return std::nullopt;
        return std::string_view(*v);
    }
};

// A transaction on one pooled connection. Failures of a statement throw
// PgError with the SQLSTATE, message, detail and hint; the transaction is
// rolled back when the Tx is destroyed without commit().
struct PgError : std::runtime_error {
    std::string sqlstate, detail, hint;
    bool anonymous = false;  // raised for the anonymous role (a refusal then means "sign in")
    PgError(std::string state, const std::string& msg, std::string detail, std::string hint)
        : std::runtime_error(msg), sqlstate(std::move(state)), detail(std::move(detail)), hint(std::move(hint)) {}
};

}  // namespace qb
