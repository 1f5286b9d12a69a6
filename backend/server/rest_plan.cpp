/*
 * Resolves the names in a parsed request to pointers into the catalogue and gathers them in a
 * Plan. Because a Plan holds raw pointers, the catalogue it was built from must outlive it.
 * namesKnown goes over the request first without throwing, which lets the caller fetch a newer
 * catalogue; planRequest then does the real resolution and throws on the first name it cannot
 * place. Planner does the recursive parts, embeds and filter trees.
 */
#include "rest_plan.h"

#include "errors.h"

namespace qb::rest {

namespace {

std::string clip(const std::string& s) {
    return s.size() > 200 ? s.substr(0, 200) + "..." : s;
}

[[noreturn]] void unknownColumn(const Table& t, const std::string& name) {
    throw TableError(400, "42703", "column " + t.name + "." + clip(name) + " does not exist");
}

const Column& columnOf(const Table& t, const std::string& name) {
    const Column* c = t.column(name);
    if (!c) unknownColumn(t, name);
    return *c;
}

struct Planner {
    const Catalogue& cat;

    // The foreign key an embed follows: from t to the named table (the hint
    // picks one of several), or through the named foreign-key column.
    const ForeignKey& embedKey(const Table& t, const SelectItem& item, const Table*& target) {
        const ForeignKey* found = nullptr;
        int matches = 0;
        target = cat.table(item.name);
        if (target) {
            // Just the keys that start at t are searched, so an embed leads from a row to the one
            // row it refers to. The hint may be the key's column or its constraint name.
            for (auto& fk : t.foreignKeys) {
                if (fk.refTable != target->name) continue;
                if (!item.hint.empty() && fk.column != item.hint && fk.name != item.hint) continue;
                found = &fk;
                ++matches;
            }
        } else if (item.hint.empty()) {
            // The name is no table, so it may be a foreign-key column: user_id embeds the table
            // user_id points to. matches is set rather than counted, so this path does not report
            // ambiguity.
            for (auto& fk : t.foreignKeys)
                if (fk.column == item.name) {
                    found = &fk;
                    matches = 1;
                    target = cat.table(fk.refTable);
                }
        }
        if (matches > 1)
            throw TableError(300, "PGRST201",
                             "Could not embed because more than one relationship was found for '" + t.name + "' and '" +
                                 item.name + "'",
                             nullptr,
                             "Try changing '" + item.name + "' to one of the foreign key columns, for example '" +
                                 item.name + "!" + found->column + "'");
        if (!found || !target)
            throw TableError(400, "PGRST200",
                             "Could not find a relationship between '" + t.name + "' and '" + clip(item.name) +
                                 "' in the schema cache");
        return *found;
    }

    std::vector<PlannedItem> select(const Table& t, const std::vector<SelectItem>& items) {
        std::vector<PlannedItem> out;
        for (auto& item : items) {
            if (item.star) {
                for (auto& c : t.columns) out.push_back({c.name, &c, nullptr, nullptr, {}});
            } else if (!item.embed) {
                out.push_back(
                    {item.alias.empty() ? item.name : item.alias, &columnOf(t, item.name), nullptr, nullptr, {}});
            } else {
                PlannedItem p;
                p.key = item.alias.empty() ? item.name : item.alias;
                p.fk = &embedKey(t, item, p.target);
                // embedKey has set p.target by now; the children are resolved against that table,
                // not against t.
                p.children = select(*p.target, item.children);
                out.push_back(std::move(p));
            }
        }
        return out;
    }

    PlannedFilter filter(const Table& t, const Condition& c) {
        PlannedFilter f;
        f.kind = c.kind;
        // A group node keeps column null and carries its meaning in kind and children.
        if (c.kind == Condition::Leaf) {
            f.column = &columnOf(t, c.column);
            f.op = c.op;
            f.values = c.values;
        }
        for (auto& child : c.children) f.children.push_back(filter(t, child));
        return f;
    }
};

// Follows the same tree as Planner::filter but answers instead of throwing. A group without
// children counts as known.
bool knownIn(const Condition& c, const Table& t) {
    if (c.kind == Condition::Leaf) return t.column(c.column) != nullptr;
    for (auto& child : c.children)
        if (!knownIn(child, t)) return false;
    return true;
}

}  // namespace

Plan planRequest(const Catalogue& cat, const Request& req, long long maxRows) {
    const Table* t = cat.table(req.name);
    if (!t)
        throw TableError(404, "PGRST205",
                         "Could not find the table 'public." + clip(req.name) + "' in the schema cache");
    Planner p{cat};
    Plan plan;
    plan.method = req.method;
    plan.table = t;
    plan.prefer = req.prefer;
    plan.single = req.single;
    const Query& q = req.query;

    for (auto& name : req.bodyColumns) {
        const Column* c = t->column(name);
        if (!c)
            throw TableError(400, "PGRST204",
                             "Could not find the '" + clip(name) + "' column of '" + t->name + "' in the schema cache");
        plan.bodyColumns.push_back(c);
    }
    plan.body = req.body;
    // An explicit on_conflict list takes precedence over the primary key. Key names need no check,
    // since loadCatalogue took them from the table's own columns.
    if (req.method == Method::Insert && req.prefer.resolution != Prefer::None) {
        if (q.onConflict)
            for (auto& name : *q.onConflict) plan.conflict.push_back(&columnOf(*t, name));
        else
            for (auto& name : t->primaryKey) plan.conflict.push_back(t->column(name));
    }
    if (req.method != Method::Insert)
        for (auto& c : q.filters) plan.filters.push_back(p.filter(*t, c));
    if (req.method == Method::Read || req.prefer.representation) plan.select = p.select(*t, q.select);
    // A read orders its rows; a write that hands its rows back orders those.
    if (req.method == Method::Read || req.prefer.representation)
        for (auto& o : q.order) plan.order.push_back({&columnOf(*t, o.column), o.desc, o.nullsFirst});
    if (req.method == Method::Read) {
        if (q.limit) plan.limit = *q.limit;
        // -1 stands for no limit. With maxRows 1000, no limit and a limit of 5000 both become
        // 1000, while 20 stays 20; a maxRows of 0 or less turns the cap off.
        if (maxRows > 0 && (plan.limit < 0 || plan.limit > maxRows)) plan.limit = maxRows;
        plan.offset = q.offset;
    }
    return plan;
}

bool namesKnown(const Catalogue& cat, const Request& req) {
    const Table* t = cat.table(req.name);
    if (!t) return false;
    const Query& q = req.query;
    for (auto& name : req.bodyColumns)
        if (!t->column(name)) return false;
    for (auto& c : q.filters)
        if (!knownIn(c, *t)) return false;
    for (auto& o : q.order)
        if (!t->column(o.column)) return false;
    // Embeds do not make the answer false; planRequest judges them when it follows the foreign
    // key.
    for (auto& item : q.select)
        if (!item.star && !item.embed && !t->column(item.name)) return false;
    return true;
}

}  // namespace qb::rest
