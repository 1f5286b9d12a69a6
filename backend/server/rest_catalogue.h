// The table API's view of the app's schema: tables with their columns, keys
// and foreign keys, and the functions a caller can reach. Read from the
// database's own catalogue, and read again when a request names something
// it lacks.
#pragma once

#include "core.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qb::rest {

struct Column {
    std::string name;
    std::string type;                        // format_type() text
    bool generated = false;                  // GENERATED ALWAYS ... STORED
    std::optional<std::string> defaultExpr;  // pg_get_expr() of the default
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
    const Column* column(const std::string& name) const;
};

// An input argument of a function.
struct Argument {
    std::string name;
    std::string type;  // format_type() text
    bool hasDefault = false;
};

// A function of the app's schema that the function call can reach (no
// trigger functions, none that belong to an extension).
struct Function {
    std::string name;
    std::vector<Argument> args;
    std::string returnType;  // format_type() text
    bool returnsSet = false;
    bool returnsVoid() const { return !returnsSet && returnType == "void"; }
};

struct Catalogue {
    std::map<std::string, Table> tables;
    std::multimap<std::string, Function> functions;  // by name; overloads share one
    const Table* table(const std::string& name) const;
};

// Query text for the catalogue (run as an administrative role); fills a
// Catalogue from its rows with loadCatalogue().
extern const char* const kColumnsSql;
extern const char* const kKeysSql;
extern const char* const kFunctionsSql;
Catalogue loadCatalogue(const Rows& columns, const Rows& keys, const Rows& functions = {});

// Holds the current catalogue. `load` reads it afresh from the database.
class CatalogueCache {
  public:
    explicit CatalogueCache(std::function<Catalogue()> load) : load_(std::move(load)) {}

    // The current catalogue, read on first use.
    std::shared_ptr<const Catalogue> get();

    // A catalogue read after `seen` was handed out: for a request that names
    // something `seen` lacks (created since it was read). Requests that find
    // the same catalogue stale at once share one reading.
    std::shared_ptr<const Catalogue> refresh(const std::shared_ptr<const Catalogue>& seen);

  private:
    std::function<Catalogue()> load_;
    std::mutex mutex_;
    std::shared_ptr<const Catalogue> current_;
};

}  // namespace qb::rest
