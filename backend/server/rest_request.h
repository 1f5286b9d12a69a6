// The table API's request stage: the query string, headers and body of a
// request become a typed Request (select list, filters, order, paging,
// preferences, body). Anything outside the grammar is refused here with a
// 400, before any name is looked up.
#pragma once

#include "core.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qb::rest {

struct SelectItem {
    bool star = false;
    std::string name;   // column, or table / foreign-key column for an embed
    std::string alias;  // output key; empty = name
    bool embed = false;
    std::string hint;  // name!hint(...)
    std::vector<SelectItem> children;
};

struct Condition {
    enum Kind { Leaf, And, Or } kind = Leaf;
    std::string column;
    std::string op;  // eq neq gt gte lt lte in is
    std::vector<std::string> values;
    std::vector<Condition> children;
};

struct OrderTerm {
    std::string column;
    bool desc = false;
    std::optional<bool> nullsFirst;
};

struct Prefer {
    bool representation = false;
    bool countExact = false;
    bool missingDefault = false;
    enum Resolution { None, Merge, Ignore } resolution = None;
};

struct Query {
    std::vector<SelectItem> select;
    std::vector<Condition> filters;  // all must hold
    std::vector<OrderTerm> order;
    std::optional<long long> limit, offset;
    std::optional<std::vector<std::string>> columns;
    std::optional<std::vector<std::string>> onConflict;
};

// Parsers throw HttpError 400 (code PGRST100) on anything outside the grammar.
std::vector<SelectItem> parseSelect(const std::string& text);
Condition parseFilter(const std::string& column, const std::string& text);
Condition parseLogic(bool isOr, const std::string& text);
std::vector<OrderTerm> parseOrder(const std::string& text);
Prefer parsePrefer(const std::vector<std::string>& headerValues);
std::vector<std::string> parseColumnList(const std::string& text);
// Query parameters in request order (key, decoded value).
Query parseQuery(const std::vector<std::pair<std::string, std::string>>& params);

// The decoded key/value pairs of a request target's query string, in order
// ("+" is a space, %XX a byte). Only the URL's own query counts: a form body
// never adds filters.
std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& target);

// Columns named by an insert or update body: the `columns` parameter when
// given, else the keys of the first object (other objects must match).
// Throws HttpError 400 (PGRST102) for a body that is not objects.
std::vector<std::string> bodyColumns(const json& body, const std::optional<std::vector<std::string>>& columns);

enum class Method { Read, Insert, Update, Delete, Call };

// The headers the table API reads.
struct Headers {
    std::string accept;
    std::string contentType;
    std::optional<std::string> profile;  // Accept-Profile (reads) or Content-Profile (writes, calls)
    std::vector<std::string> prefer;     // every Prefer header
};

struct Request {
    Method method = Method::Read;
    std::string name;  // table, or function for a call
    Query query;
    Prefer prefer;
    bool single = false;  // one object wanted instead of an array
    // Insert: a JSON array of objects; update: one object.
    std::string body;
    std::vector<std::string> bodyColumns;
    json args = json::object();  // a call's named arguments
};

// Throws TableError (400 PGRST100/PGRST102, 406 PGRST106, 415 PGRST107).
Request parseRequest(Method method, const std::string& name, const std::string& target, const Headers& headers,
                     const std::string& body);

}  // namespace qb::rest
