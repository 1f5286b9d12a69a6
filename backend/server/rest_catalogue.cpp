/*
 * Reads the schema of the public namespace into lookup structures and keeps one shared copy of
 * them. The three queries yield rows that loadCatalogue reads by position, so a query and its loop
 * have to change together. Column rows are taken first, because foreign keys attach to the tables
 * those rows create. CatalogueCache hands the result out as a shared pointer to const, so a
 * request keeps the copy it got while a later refresh puts another in its place.
 */
#include "rest_catalogue.h"

#include <algorithm>

namespace qb::rest {

const Column* Table::column(const std::string& n) const {
    for (auto& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

const Table* Catalogue::table(const std::string& n) const {
    auto it = tables.find(n);
    return it == tables.end() ? nullptr : &it->second;
}

// Rows come in table order, so a composite primary key ends up listed in column order, not in the
// order of its declaration. Views have no such constraint and get an empty key.
const char* const kColumnsSql = R"SQL(
select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attgenerated::text,
       pg_get_expr(d.adbin, d.adrelid), coalesce(a.attnum = any(p.conkey), false)::text
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum
left join pg_constraint p on p.conrelid = c.oid and p.contype = 'p'
where n.nspname = 'public' and c.relkind in ('r', 'p', 'v')
order by c.relname, a.attnum)SQL";

const char* const kKeysSql = R"SQL(
select con.conname, c.relname, a.attname, rc.relname, ra.attname
from pg_constraint con
join pg_class c on c.oid = con.conrelid
join pg_namespace n on n.oid = c.relnamespace
join pg_class rc on rc.oid = con.confrelid
join pg_namespace rn on rn.oid = rc.relnamespace
join pg_attribute a on a.attrelid = con.conrelid and a.attnum = con.conkey[1]
join pg_attribute ra on ra.attrelid = con.confrelid and ra.attnum = con.confkey[1]
where con.contype = 'f' and n.nspname = 'public' and rn.nspname = 'public'
  and array_length(con.conkey, 1) = 1
order by c.relname, con.conname)SQL";

// One row per function: name, returns a set, return type, number of
// arguments with defaults, and the input arguments as a JSON array of
// {name, type} (name null when the argument has none).
const char* const kFunctionsSql = R"SQL(
select p.proname, p.proretset::text, format_type(p.prorettype, null), p.pronargdefaults::text,
       coalesce((select json_agg(json_build_object('name', a.name, 'type', format_type(a.type, null)) order by a.ord)
                 from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
                             coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs::int])),
                             p.proargnames) with ordinality as a(type, mode, name, ord)
                 where a.mode in ('i', 'b', 'v')), '[]')::text
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
where n.nspname = 'public' and p.prokind = 'f'
  and p.prorettype not in ('trigger'::regtype, 'event_trigger'::regtype)
  and not exists (select from pg_depend d where d.classid = 'pg_proc'::regclass and d.objid = p.oid
                  and d.deptype = 'e')
order by p.proname, p.oid)SQL";

Catalogue loadCatalogue(const Rows& columns, const Rows& keys, const Rows& functions) {
    Catalogue cat;
    for (auto& r : columns.values) {
        Table& t = cat.tables[*r[0]];
        t.name = *r[0];
        Column c;
        c.name = *r[1];
        c.type = r[2].value_or("");
        // attgenerated is an empty string for an ordinary column. For a generated one pg_get_expr
        // returns the generation expression, which must not pass for a default.
        c.generated = r[3].has_value() && !r[3]->empty();
        if (!c.generated) c.defaultExpr = r[4];
        if (r[5] && *r[5] == "true") t.primaryKey.push_back(c.name);
        t.columns.push_back(std::move(c));
    }
    for (auto& r : keys.values) {
        auto it = cat.tables.find(*r[1]);
        if (it == cat.tables.end()) continue;
        it->second.foreignKeys.push_back(ForeignKey{*r[0], *r[2], *r[3], *r[4]});
    }
    for (auto& r : functions.values) {
        Function f;
        f.name = *r[0];
        f.returnsSet = r[1] && *r[1] == "true";
        f.returnType = r[2].value_or("");
        json args = json::parse(r[4].value_or("[]"));
        bool named = true;
        for (auto& a : args) {
            if (!a["name"].is_string() || a["name"].get<std::string>().empty())
                named = false;
            else
                f.args.push_back({a["name"].get<std::string>(), a["type"].get<std::string>(), false});
        }
        // Arguments are passed by name: a function with an unnamed one cannot be called.
        if (!named) continue;
        // PostgreSQL gives defaults to trailing arguments: with three arguments and one default
        // the loop starts at index 2. The min keeps the unsigned subtraction from wrapping.
        size_t defaults = r[3] ? std::stoul(*r[3]) : 0;
        for (size_t i = f.args.size() - std::min(defaults, f.args.size()); i < f.args.size(); ++i)
            f.args[i].hasDefault = true;
        // The key is copied from f.name before f is moved from, since a pair builds its first
        // member first.
        cat.functions.emplace(f.name, std::move(f));
    }
    return cat;
}

std::shared_ptr<const Catalogue> CatalogueCache::get() {
    std::lock_guard lock(mutex_);
    if (!current_) current_ = std::make_shared<const Catalogue>(load_());
    return current_;
}

std::shared_ptr<const Catalogue> CatalogueCache::refresh(const std::shared_ptr<const Catalogue>& seen) {
    std::lock_guard lock(mutex_);
    // When another request has already replaced `seen`, its reading is returned without a second
    // one. The lock is held during the load, so load_ must not call back into this cache. If it
    // throws, the old catalogue stays current.
    if (!current_ || current_ == seen) current_ = std::make_shared<const Catalogue>(load_());
    return current_;
}

}  // namespace qb::rest
