// The table API's request language (select lists, filters, order, Prefer) and
// the SQL built from it. Every identifier is looked up in the catalogue and
// quoted; every value becomes a statement parameter; operators come from a
// fixed list. Anything else is refused with a 400 before SQL is built.
#pragma once

#include "app.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::rest {

struct Column {
  std::string name;
  std::string type;                       // format_type() text
  bool generated = false;                 // GENERATED ALWAYS ... STORED
  std::optional<std::string> defaultExpr; // pg_get_expr() of the default
};

// A single-column foreign key from `column` to refTable.refColumn.
struct ForeignKey {
  std::string name;
  std::string column;
  std::string refTable;
  std::string refColumn;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  std::vector<ForeignKey> foreignKeys;
  const Column *column(const std::string &name) const;
};

// An input argument of a function.
struct Argument {
  std::string name;
  std::string type; // format_type() text
  bool hasDefault = false;
};

// A function of the app's schema that the function call can reach (no
// trigger functions, none that belong to an extension).
struct Function {
  std::string name;
  std::vector<Argument> args;
  std::string returnType; // format_type() text
  bool returnsSet = false;
  bool returnsVoid() const { return !returnsSet && returnType == "void"; }
};

struct Catalogue {
  std::map<std::string, Table> tables;
  std::multimap<std::string, Function> functions; // by name; overloads share one
  const Table *table(const std::string &name) const;
};

// Query text for the catalogue (run as an administrative role); fills a
// Catalogue from its rows with loadCatalogue().
extern const char *const kColumnsSql;
extern const char *const kKeysSql;
extern const char *const kFunctionsSql;
Catalogue loadCatalogue(const Rows &columns, const Rows &keys, const Rows &functions = {});

// --- request language ---------------------------------------------------------

struct SelectItem {
  bool star = false;
  std::string name;  // column, or table / foreign-key column for an embed
  std::string alias; // output key; empty = name
  bool embed = false;
  std::string hint;  // name!hint(...)
  std::vector<SelectItem> children;
};

struct Condition {
  enum Kind { Leaf, And, Or } kind = Leaf;
  std::string column;
  std::string op; // eq neq gt gte lt lte in is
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
  std::vector<Condition> filters; // all must hold
  std::vector<OrderTerm> order;
  std::optional<long long> limit, offset;
  std::optional<std::vector<std::string>> columns;
  std::optional<std::vector<std::string>> onConflict;
};

// Parsers throw HttpError 400 (code PGRST100) on anything outside the grammar.
std::vector<SelectItem> parseSelect(const std::string &text);
Condition parseFilter(const std::string &column, const std::string &text);
Condition parseLogic(bool isOr, const std::string &text);
std::vector<OrderTerm> parseOrder(const std::string &text);
Prefer parsePrefer(const std::vector<std::string> &headerValues);
std::vector<std::string> parseColumnList(const std::string &text);
// Query parameters in request order (key, decoded value).
Query parseQuery(const std::vector<std::pair<std::string, std::string>> &params);

// The decoded key/value pairs of a request target's query string, in order
// ("+" is a space, %XX a byte). Only the URL's own query counts: a form body
// never adds filters.
std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string &target);

// --- SQL -----------------------------------------------------------------------

std::string quoteIdent(const std::string &name);
std::string quoteLiteral(const std::string &text);

// How a result column's text becomes JSON: the same text the hosted service
// gives (numbers bare, times as ISO 8601 with a numeric offset, JSON as is).
enum class OutKind { String, Number, Bool, Raw, Timestamp };
struct OutColumn {
  std::string key;
  OutKind kind;
};

struct Statement {
  std::string sql;
  std::vector<std::optional<std::string>> params;
  std::string param(std::string value); // appends, returns "$n"
  // The result columns of sql, in order. When `minimal`, sql instead returns
  // one row with the number of rows written.
  std::vector<OutColumn> out;
  bool minimal = false;
  // For an exact count of a read: a statement over the same parameters.
  std::string countSql;
};

enum class Method { Read, Insert, Update, Delete };

struct Plan {
  Method method = Method::Read;
  const Table *table = nullptr;
  Query query;
  Prefer prefer;
  long long maxRows = 1000;
  std::string body; // JSON text for Insert (array) and Update (object)
  std::vector<std::string> bodyColumns;
};

Statement buildStatement(const Catalogue &cat, const Plan &plan);

// The rows of a result as a JSON array, or one row as a JSON object.
std::string rowsToJson(const std::vector<OutColumn> &out, const ResultView &rows);
std::string rowToJson(const std::vector<OutColumn> &out, const ResultView &rows, size_t row);

// Columns named by an insert or update body: the `columns` parameter when
// given, else the keys of the first object (other objects must match).
// Throws HttpError 400 (PGRST102) for a body that is not objects.
std::vector<std::string> bodyColumns(const json &body, const std::optional<std::vector<std::string>> &columns);

// HTTP status for a SQLSTATE, as the hosted table API maps them.
int statusForSqlState(const std::string &state, bool anonymous);

}  // namespace qb::rest
