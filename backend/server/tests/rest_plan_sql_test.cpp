/*
 * Checks the path from a table request to SQL text with parameters, using a small hand-built
 * catalogue instead of a database. The build helper parses the query pairs, plans the request
 * against that catalogue and renders the statement, so a refusal may come from any of these steps
 * and surfaces as an HttpError status. Two further tests cover the catalogue itself: when its
 * cached copy is loaded again, and whether a request names only things it contains.
 */
#include "rest_sql.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qb::rest;

// The keys are chosen for the embed tests: sessions points to poker_sites once, so an embed by
// table name is clear, while transfers points there twice and needs a hint.
Catalogue catalogue() {
    Catalogue cat;
    // Stores the table under its name with id as primary key. Foreign keys are assigned afterwards
    // on the stored entry, so the add for a table must come before them.
    auto add = [&](const std::string& name, std::vector<Column> cols) {
        Table t;
        t.name = name;
        t.columns = std::move(cols);
        t.primaryKey = {"id"};
        cat.tables[name] = t;
    };
    add("poker_sites", {{"id", "uuid", false, "gen_random_uuid()"},
                        {"name", "text", false, {}},
                        {"color", "text", false, "'#6366f1'::text"}});
    add("transfers", {{"id", "uuid", false, "gen_random_uuid()"},
                      {"source_site_id", "uuid", false, {}},
                      {"destination_site_id", "uuid", false, {}},
                      {"amount", "numeric", false, {}}});
    add("sessions", {{"id", "uuid", false, "gen_random_uuid()"},
                     {"site_id", "uuid", false, {}},
                     {"updated_at", "timestamp with time zone", false, "now()"},
                     {"session_profit", "numeric", true, {}}});
    cat.tables["transfers"].foreignKeys = {
        {"transfers_source_site_id_fkey", "source_site_id", "poker_sites", "id"},
        {"transfers_destination_site_id_fkey", "destination_site_id", "poker_sites", "id"}};
    cat.tables["sessions"].foreignKeys = {{"sessions_site_id_fkey", "site_id", "poker_sites", "id"}};
    return cat;
}

// Returns 0 when nothing was thrown. Exceptions of other types are not caught here, so they fail
// the test instead of passing for a refusal.
int statusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qb::HttpError& e) {
        return e.status;
    }
    return 0;
}

Statement build(Method m, const std::string& table, std::vector<std::pair<std::string, std::string>> params,
                Prefer prefer = {}, std::vector<std::string> cols = {}) {
    // Built once and shared by the calls, which only read it.
    static const Catalogue cat = catalogue();
    Request r;
    r.method = m;
    r.name = table;
    r.query = parseQuery(params);
    r.prefer = prefer;
    r.bodyColumns = cols;
    // The body is an empty array throughout; the columns a write touches come from bodyColumns.
    r.body = "[]";
    // The 1000 is the row limit, which shows up as LIMIT 1000 in a read that asks for no limit of
    // its own.
    return buildStatement(planRequest(cat, r, 1000));
}

TEST(RestSql, ValuesAreParametersAndIdentifiersQuoted) {
    auto st = build(Method::Read, "sessions",
                    {{"select", "id,site:site_id(name)"},
                     {"id", "eq.x'; drop table y; --"},
                     {"or", "(site_id.is.null,id.in.(a,b))"},
                     {"order", "updated_at.desc"}});
    // The id filter gives $1 and the two list members give $2 and $3. The null test is written
    // straight into the SQL and takes no parameter, hence three.
    EXPECT_EQ(st.params.size(), 3u);
    EXPECT_EQ(st.params[0], "x'; drop table y; --");
    EXPECT_EQ(st.sql.find("drop"), std::string::npos);
    EXPECT_NE(st.sql.find("t0.\"id\" = $1"), std::string::npos);
    EXPECT_NE(st.sql.find("t0.\"site_id\" IS NULL OR t0.\"id\" IN ($2, $3)"), std::string::npos);
    EXPECT_NE(st.sql.find("LIMIT 1000"), std::string::npos);
    EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quoteLiteral("it's"), "'it''s'");
}

// Unknown columns, tables and conflict targets give 400. The embed of poker_sites from transfers
// gives 300 instead, since two foreign keys fit and neither is preferred.
TEST(RestSql, RefusesUnknownNamesAndAmbiguousEmbeds) {
    struct Case {
        std::function<void()> f;
        int status;
    } cases[] = {
        {[] {
             build(Method::Read, "sessions", {{"select", "nope"}});
         },
         400},
        {[] {
             build(Method::Read, "sessions", {{"nope", "eq.1"}});
         },
         400},
        {[] {
             build(Method::Read, "sessions", {{"order", "nope.asc"}});
         },
         400},
        {[] {
             build(Method::Read, "sessions", {{"select", "*,players(name)"}});
         },
         400},
        {[] {
             build(Method::Read, "transfers", {{"select", "*,poker_sites(name)"}});
         },
         300},
        {[] { build(Method::Insert, "sessions", {}, {}, {"nope"}); }, 400},
        {[] {
             Prefer p;
             p.resolution = Prefer::Merge;
             build(Method::Insert, "sessions", {{"on_conflict", "nope"}}, p, {"id"});
         },
         400},
    };
    for (auto& c : cases) EXPECT_EQ(statusOf(c.f), c.status);
    // A hint picks one of two keys to the same table.
    EXPECT_EQ(statusOf([] {
                  build(Method::Read, "transfers", {{"select", "*,poker_sites!source_site_id(name)"}});
              }),
              0);
}

TEST(RestSql, UpsertUpdatesOnlySentColumns) {
    Prefer p;
    p.resolution = Prefer::Merge;
    p.missingDefault = true;
    auto st = build(Method::Insert, "poker_sites", {{"on_conflict", "name"}}, p, {"id", "color"});
    // The update list holds id and color because those were sent. The name column is only the
    // conflict target, so an existing row keeps it.
    EXPECT_NE(
        st.sql.find("ON CONFLICT (\"name\") DO UPDATE SET \"id\" = EXCLUDED.\"id\", \"color\" = EXCLUDED.\"color\""),
        std::string::npos);
    // With missingDefault, a color left out of a row takes the column's default expression from
    // the catalogue, cast included.
    EXPECT_NE(st.sql.find("ELSE ('#6366f1'::text)"), std::string::npos);
    // Two columns still give one parameter, so values are not bound column by column.
    EXPECT_EQ(st.params.size(), 1u);
}

TEST(RestSql, RowsAWriteHandsBackFollowTheRequestedOrder) {
    Prefer p;
    p.representation = true;
    auto st = build(Method::Update, "poker_sites", {{"id", "in.(a,b)"}, {"select", "name"}, {"order", "name.asc"}}, p,
                    {"color"});
    // The order applies to the select over m, the rows the update produced, because an UPDATE
    // itself has no ordering of what it returns.
    EXPECT_NE(st.sql.find("FROM m AS t0 ORDER BY t0.\"name\" ASC"), std::string::npos) << st.sql;
}

// A refresh takes the copy the caller worked with and loads only if that is still the current one.
// This way several requests that failed on the same old copy cause one reload between them: the
// count goes from 1 to 2 and stays there.
TEST(RestCatalogue, ReadAgainOnlyWhenTheCopyInHandIsCurrent) {
    int loads = 0;
    CatalogueCache cache([&] {
        ++loads;
        return Catalogue{};
    });
    auto first = cache.get();
    EXPECT_EQ(cache.get(), first);
    EXPECT_EQ(loads, 1);
    auto second = cache.refresh(first);
    EXPECT_NE(second, first);
    EXPECT_EQ(loads, 2);
    // A request that saw the first copy, arriving after the reload, shares it.
    EXPECT_EQ(cache.refresh(first), second);
    EXPECT_EQ(loads, 2);
}

// The answer is false as soon as one name is missing, wherever it stands: the table, the select
// list, a condition nested in an or, the order or the body columns. The added_later column is in
// none of the tables.
TEST(RestPlan, NamesKnownDecidesARereadOfTheCatalogue) {
    static const Catalogue cat = catalogue();
    auto known = [](const std::string& table, std::vector<std::pair<std::string, std::string>> params,
                    std::vector<std::string> cols = {}) {
        Request r;
        r.name = table;
        r.query = parseQuery(params);
        r.bodyColumns = cols;
        return namesKnown(cat, r);
    };
    EXPECT_TRUE(known("sessions", {{"select", "id,poker_sites(name)"}, {"site_id", "eq.x"}, {"order", "id"}}));
    EXPECT_FALSE(known("players", {}));
    EXPECT_FALSE(known("sessions", {{"select", "id,added_later"}}));
    EXPECT_FALSE(known("sessions", {{"or", "(id.eq.1,added_later.eq.2)"}}));
    EXPECT_FALSE(known("sessions", {{"order", "added_later"}}));
    EXPECT_FALSE(known("sessions", {}, {"added_later"}));
}

}  // namespace
