/*
 * Turns a plan into SQL text with numbered parameters, plus a description of the result columns
 * for the stage that renders rows as JSON. A read becomes a plain SELECT; a write becomes a CTE
 * named m, from which the final SELECT takes either the written rows or their count. The fragments
 * refer to the main rows as t0, so the same select list and ordering serve both the table and the
 * CTE. Conditions append their values to the statement while they are written, so a fragment is
 * valid only with the parameters of the statement it was built for.
 */
#include "rest_sql.h"

#include <map>

namespace qb::rest {

namespace {

// Encloses text in the quote character, doubling it inside.
std::string enclose(const std::string& text, char quote) {
    std::string out(1, quote);
    // Without the doubling, a quote in the text would end the identifier or literal early: it's
    // becomes 'it''s'.
    for (char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    return out + quote;
}

std::string table(const Table& t) {
    return "public." + quoteIdent(t.name);
}

// Types whose text form is turned into JSON by the render stage; any other
// type is converted by the database (to_json) and passed through.
OutKind kindOf(const std::string& type) {
    // The lookup is by exact type name, so a name not listed here ends up as Raw. Raw thus covers
    // two cases, real JSON and unlisted types, and selectList has to tell them apart.
    static const std::map<std::string, OutKind> kinds{{"uuid", OutKind::String},
                                                      {"text", OutKind::String},
                                                      {"date", OutKind::String},
                                                      {"numeric", OutKind::Number},
                                                      {"integer", OutKind::Number},
                                                      {"bigint", OutKind::Number},
                                                      {"smallint", OutKind::Number},
                                                      {"boolean", OutKind::Bool},
                                                      {"json", OutKind::Raw},
                                                      {"jsonb", OutKind::Raw},
                                                      {"timestamp with time zone", OutKind::Timestamp}};
    auto it = kinds.find(type);
    return it == kinds.end() ? OutKind::Raw : it->second;
}

// Builds the fragments of one statement. It refers to the Statement instead of copying it because
// condition adds parameters as it writes, and it counts aliases so that no two embeds share one.
struct Writer {
    Statement& st;
    int aliases = 1;  // t0 is the statement's own table

    // The select list; at the top level (out given) also the result columns.
    // Embeds become one JSON object each (or NULL).
    std::string selectList(const std::vector<PlannedItem>& items, const std::string& alias,
                           std::vector<OutColumn>* out) {
        std::string sql;
        for (auto& item : items) {
            if (!sql.empty()) sql += ", ";
            if (item.column) {
                std::string ref = alias + "." + quoteIdent(item.column->name);
                // Inside an embed out is null and the column stays bare, since the row_to_json
                // around it does the conversion. Only top-level columns need a kind and, for
                // unlisted types, the to_json wrapper.
                if (out) {
                    OutKind kind = kindOf(item.column->type);
                    out->push_back({item.key, kind});
                    if (kind == OutKind::Raw && item.column->type != "json" && item.column->type != "jsonb")
                        ref = "to_json(" + ref + ")";
                }
                sql += ref;
                if (item.key != item.column->name) sql += " AS " + quoteIdent(item.key);
                continue;
            }
            // The number is taken before the recursion, so an embed within the first one uses t2
            // and e2 while t1 and e1 are still in scope. A shared alias would hide the outer row
            // that the inner WHERE refers to.
            std::string number = std::to_string(aliases++);
            std::string inner = std::string("t").append(number);
            std::string rec = std::string("e").append(number);
            std::string list = selectList(item.children, inner, nullptr);
            if (out) out->push_back({item.key, OutKind::Raw});
            // A correlated subquery fetches the row whose refColumn equals the outer row's foreign
            // key column. No such row gives NULL; more than one would make the database raise an
            // error, so refColumn has to be unique.
            sql += "(SELECT row_to_json(" + rec + ") FROM (SELECT " + list + " FROM " + table(*item.target) + " AS " +
                   inner + " WHERE " + inner + "." + quoteIdent(item.fk->refColumn) + " = " + alias + "." +
                   quoteIdent(item.fk->column) + ") " + rec + ") AS " + quoteIdent(item.key);
        }
        return sql;
    }

    std::string condition(const PlannedFilter& c) {
        if (c.kind != Condition::Leaf) {
            // An empty group takes the neutral value of its operator, so it changes nothing in a
            // parent group of the same kind.
            if (c.children.empty()) return c.kind == Condition::And ? "true" : "false";
            // The parentheses keep an OR group together inside an AND, which binds tighter in SQL.
            std::string out = "(";
            for (size_t i = 0; i < c.children.size(); ++i)
                out += (i ? (c.kind == Condition::And ? " AND " : " OR ") : "") + condition(c.children[i]);
            return out + ")";
        }
        std::string lhs = "t0." + quoteIdent(c.column->name);
        if (c.op == "in") {
            // SQL does not accept IN (), and no value is in an empty list.
            if (c.values.empty()) return "false";
            std::string out = lhs + " IN (";
            for (size_t i = 0; i < c.values.size(); ++i) out += (i ? ", " : "") + st.param(c.values[i]);
            return out + ")";
        }
        // The operand of IS is a keyword and cannot be a parameter, so the value only selects a
        // fixed text. A value other than the four tested becomes IS UNKNOWN.
        if (c.op == "is") {
            const std::string& v = c.values[0];
            if (v == "null") return lhs + " IS NULL";
            if (v == "not_null") return lhs + " IS NOT NULL";
            if (v == "true") return lhs + " IS TRUE";
            if (v == "false") return lhs + " IS FALSE";
            return lhs + " IS UNKNOWN";
        }
        static const std::map<std::string, std::string> sqlOp{{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                              {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
        // at throws std::out_of_range for an operator outside the map, so a leaf reaching this
        // line must carry one of these six.
        return lhs + " " + sqlOp.at(c.op) + " " + st.param(c.values[0]);
    }

    std::string where(const std::vector<PlannedFilter>& filters) {
        // The callers put WHERE in front unconditionally, so an empty filter list still needs an
        // expression.
        if (filters.empty()) return "true";
        std::string out;
        for (size_t i = 0; i < filters.size(); ++i) out += (i ? " AND " : "") + condition(filters[i]);
        return out;
    }

    std::string orderBy(const std::vector<PlannedOrder>& order) {
        if (order.empty()) return "";
        std::string out = " ORDER BY ";
        for (size_t i = 0; i < order.size(); ++i) {
            auto& o = order[i];
            out += (i ? ", " : "") + ("t0." + quoteIdent(o.column->name)) + (o.desc ? " DESC" : " ASC");
            // When unset, PostgreSQL's own rule applies: nulls last for ASC, first for DESC.
            if (o.nullsFirst) out += *o.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
        }
        return out;
    }
};

std::string joinIdents(const std::vector<const Column*>& columns) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + quoteIdent(columns[i]->name);
    return out;
}

}  // namespace

std::string quoteIdent(const std::string& name) {
    return enclose(name, '"');
}

std::string quoteLiteral(const std::string& text) {
    return enclose(text, '\'');
}

// The number is the list's size after the append, so the first value is $1. Parameters must not be
// removed or reordered afterwards.
std::string Statement::param(std::string value) {
    params.emplace_back(std::move(value));
    return std::string("$").append(std::to_string(params.size()));
}

Statement buildStatement(const Plan& plan) {
    Statement st;
    Writer w{st};
    const Table& t = *plan.table;
    std::string name = table(t);

    if (plan.method == Method::Read) {
        std::string list = w.selectList(plan.select, "t0", &st.out);
        std::string cond = w.where(plan.filters);
        // A negative limit means none, while 0 is kept and returns no rows. Limit and offset are
        // integers written into the text, so they take no parameter numbers.
        st.sql = "SELECT " + list + " FROM " + name + " AS t0 WHERE " + cond + w.orderBy(plan.order) +
                 (plan.limit >= 0 ? " LIMIT " + std::to_string(plan.limit) : "") +
                 (plan.offset ? " OFFSET " + std::to_string(*plan.offset) : "");
        // Reusing cond keeps its $n numbers valid for the same parameter list. Without LIMIT and
        // OFFSET the count covers all matching rows, not just the page.
        if (plan.prefer.countExact) st.countSql = "SELECT count(*) FROM " + name + " AS t0 WHERE " + cond;
        return st;
    }

    std::string mutation;
    if (plan.method == Method::Insert) {
        std::string body = st.param(plan.body);
        std::string values;
        // A key absent from an element arrives as NULL in _r. With missingDefault the ? operator
        // checks whether the key is present, so an explicit null stays NULL and only an absent key
        // takes the column's default.
        for (auto* c : plan.bodyColumns) {
            std::string v = "_r." + quoteIdent(c->name);
            if (plan.prefer.missingDefault && c->defaultExpr)
                v = "CASE WHEN _b._j ? " + quoteLiteral(c->name) + " THEN " + v + " ELSE (" + *c->defaultExpr + ") END";
            values += (values.empty() ? "" : ", ") + v;
        }
        std::string conflict;
        if (plan.prefer.resolution != Prefer::None) {
            conflict = " ON CONFLICT (" + joinIdents(plan.conflict) + ")";
            // Without body columns DO UPDATE would have an empty SET list, so the conflicting row
            // is left as it is.
            if (plan.prefer.resolution == Prefer::Ignore || plan.bodyColumns.empty()) {
                conflict += " DO NOTHING";
            } else {
                conflict += " DO UPDATE SET ";
                for (size_t i = 0; i < plan.bodyColumns.size(); ++i) {
                    std::string id = quoteIdent(plan.bodyColumns[i]->name);
                    // EXCLUDED is the row that was proposed for insertion, so the existing row
                    // takes the request's values.
                    conflict += (i ? ", " : "") + id + " = EXCLUDED." + id;
                }
            }
        }
        // Ordinality numbers the array elements so that rows are inserted in the request's order.
        // jsonb_populate_record converts each element to the table's own column types. With no
        // body columns the select list is empty, and each element inserts a row of defaults.
        mutation = "_b AS (SELECT _e.value AS _j, _e.ordinality AS _o FROM jsonb_array_elements(" + body +
                   "::jsonb) WITH ORDINALITY AS _e), m AS (INSERT INTO " + name + " AS t0 " +
                   (plan.bodyColumns.empty() ? "" : "(" + joinIdents(plan.bodyColumns) + ") ") + "SELECT " + values +
                   " FROM _b CROSS JOIN LATERAL jsonb_populate_record(NULL::" + name + ", _b._j) AS _r ORDER BY _b._o" +
                   conflict + " RETURNING t0.*)";
    } else if (plan.method == Method::Update) {
        // UPDATE needs at least one assignment. This SELECT yields no rows but has the table's
        // columns, so the final SELECT below works unchanged.
        if (plan.bodyColumns.empty()) {
            mutation = "m AS (SELECT t0.* FROM " + name + " AS t0 WHERE false)";
        } else {
            // The body is added before the filters are written, so it is $1 and their values start
            // at $2.
            std::string body = st.param(plan.body);
            std::string sets;
            for (size_t i = 0; i < plan.bodyColumns.size(); ++i) {
                std::string id = quoteIdent(plan.bodyColumns[i]->name);
                sets += (i ? ", " : "") + id + " = _r." + id;
            }
            mutation = "m AS (UPDATE " + name + " AS t0 SET " + sets + " FROM jsonb_populate_record(NULL::" + name +
                       ", " + body + "::jsonb) AS _r WHERE " + w.where(plan.filters) + " RETURNING t0.*)";
        }
    } else {
        mutation = "m AS (DELETE FROM " + name + " AS t0 WHERE " + w.where(plan.filters) + " RETURNING t0.*)";
    }

    if (plan.prefer.representation) {
        // The rows a write hands back follow the request's order, as a read's do.
        st.sql = "WITH " + mutation + " SELECT " + w.selectList(plan.select, "t0", &st.out) + " FROM m AS t0" +
                 w.orderBy(plan.order);
    } else {
        st.sql = "WITH " + mutation + " SELECT count(*) FROM m";
        st.minimal = true;
    }
    return st;
}

}  // namespace qb::rest
