// The table API's plan stage: every name of a request is resolved against
// the catalogue (columns, embedded tables through their foreign keys, the
// conflict target) or refused, so the SQL stage only writes out what is
// known to exist.
#pragma once

#include "rest_catalogue.h"
#include "rest_request.h"

namespace qb::rest {

struct PlannedItem {
    std::string key;                 // the output key
    const Column* column = nullptr;  // a column of the table, or
    const ForeignKey* fk = nullptr;  // an embed of `target` through fk
    const Table* target = nullptr;
    std::vector<PlannedItem> children;
};

struct PlannedFilter {
    Condition::Kind kind = Condition::Leaf;
    const Column* column = nullptr;
    std::string op;
    std::vector<std::string> values;
    std::vector<PlannedFilter> children;
};

struct PlannedOrder {
    const Column* column = nullptr;
    bool desc = false;
    std::optional<bool> nullsFirst;
};

struct Plan {
    Method method = Method::Read;
    const Table* table = nullptr;
    std::vector<PlannedItem> select;
    std::vector<PlannedFilter> filters;  // all must hold
    std::vector<PlannedOrder> order;
    long long limit = -1;  // none
    std::optional<long long> offset;
    Prefer prefer;
    bool single = false;
    std::string body;  // JSON text: an array for inserts, an object for updates
    std::vector<const Column*> bodyColumns;
    std::vector<const Column*> conflict;  // upsert target
};

// Throws TableError: 404 PGRST205 (unknown table), 400 42703 (unknown
// column), 400 PGRST204 (unknown body column), 400 PGRST200 (no
// relationship), 300 PGRST201 (several relationships).
Plan planRequest(const Catalogue& cat, const Request& req, long long maxRows);

// Whether the table and every column the request names directly are in the
// catalogue; when not, the catalogue may predate them.
bool namesKnown(const Catalogue& cat, const Request& req);

}  // namespace qb::rest
