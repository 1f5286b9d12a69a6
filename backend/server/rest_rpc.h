// The table API's function call: POST /rest/v1/rpc/<name> with a JSON object
// of named arguments. Only functions of the app's schema in the catalogue are
// reachable; the arguments go to the database as one JSON parameter, typed by
// the function's own argument list, so neither names nor values from the
// request become SQL text.
#pragma once

#include "rest_catalogue.h"

namespace qb::rest {

enum class CallResult { Value, Set, Void };

struct Call {
    const Function* function = nullptr;
    CallResult result = CallResult::Value;
    bool single = false;  // a set's one row wanted as an object
    // One row: for Value the result as JSON text; for Set a JSON array (or,
    // when single, the object if there is exactly one row, else NULL) and the
    // number of rows; for Void nothing.
    std::string sql;
    std::vector<std::optional<std::string>> params;
};

// Whether some overload of `name` takes exactly the keys of `args`.
bool hasMatch(const Catalogue& cat, const std::string& name, const json& args);

// Chooses the function `name` whose arguments match the keys of `args` (each
// key an argument, every argument without a default given) and builds its
// call. Throws HttpError 404 (PGRST202) when none matches, 300 (PGRST203)
// when several do, and 400 (PGRST102) when args is not an object.
Call planCall(const Catalogue& cat, const std::string& name, const json& args, bool single = false);

}  // namespace qb::rest
