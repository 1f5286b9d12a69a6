// The table API's SQL stage: a plan becomes one parameterised statement.
// Identifiers come from the catalogue and are quoted, values are parameters.
#pragma once

#include "rest_plan.h"

namespace qb::rest {

std::string quoteIdent(const std::string& name);
std::string quoteLiteral(const std::string& text);

// How a result column's text becomes JSON: the same text the hosted service
// gives (numbers bare, times as ISO 8601 with a numeric offset, JSON as is).
// The text of the rows is turned into JSON by the server: for lists of rows
// that is several times faster than the database's own JSON functions.
enum class OutKind { String, Number, Bool, Raw, Timestamp };
struct OutColumn {
    std::string key;
    OutKind kind;
};

struct Statement {
    std::string sql;
    std::vector<std::optional<std::string>> params;
    std::string param(std::string value);  // appends, returns "$n"
    // The result columns of sql, in order. When `minimal`, sql instead returns
    // one row with the number of rows written.
    std::vector<OutColumn> out;
    bool minimal = false;
    // For an exact count of a read: a statement over the same parameters.
    std::string countSql;
};

Statement buildStatement(const Plan& plan);

}  // namespace qb::rest
