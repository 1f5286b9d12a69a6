// The table API's render stage: what a statement yielded becomes the
// response's status, body and headers (Content-Range for ranges and counts).
#pragma once

#include "rest_plan.h"
#include "rest_rpc.h"
#include "rest_sql.h"

#include <utility>

namespace qb::rest {

// What the statement of a plan or call yielded.
struct Outcome {
    std::optional<std::string> json;  // the rows (or object, or value) as JSON text
    long long rows = 0;               // rows read, written or returned
    std::optional<long long> total;   // rows matching a read without its limit
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType;  // empty without a body
    std::vector<std::pair<std::string, std::string>> headers;
};

// The rows of a result as a JSON array, or one row as a JSON object.
std::string rowsToJson(const std::vector<OutColumn>& out, const ResultView& rows);
std::string rowToJson(const std::vector<OutColumn>& out, const ResultView& rows, size_t row);

// Throws TableError 406 (PGRST116) when one object was asked for and the
// statement did not yield exactly one row; a write is then rolled back.
Reply render(const Plan& plan, Outcome out);
Reply renderCall(const Call& call, Outcome out, bool count);

}  // namespace qb::rest
