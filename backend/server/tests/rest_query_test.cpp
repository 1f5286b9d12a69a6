/*
 * Checks the table API from raw query string to JSON reply without a database. The first tests
 * parse single pieces (select lists, filters, nested conditions, order terms, Prefer headers) and
 * look at the resulting structures, or at the 400 for text outside the grammar. The SQL tests fill
 * a Plan by hand from parsed pairs and a small catalogue, then look for fragments in the
 * statement. The rest cover turning text values from result rows into JSON, status codes for
 * database states, and splitting and decoding of the query string.
 */
#include "rest_query.h"

#include <gtest/gtest.h>

namespace {

using namespace qb::rest;

// Two of the three tables hold references: sessions has one key to poker_sites and transfers has
// two, which is what makes an embed by table name clear in one and ambiguous in the other.
Catalogue catalogue() {
  Catalogue cat;
  // Puts a finished table in the map with id as its primary key. The foreign keys below are
  // written to the map entry, so they have to follow these calls.
  auto add = [&](const std::string &name, std::vector<Column> cols) {
    Table t;
    t.name = name;
    t.columns = std::move(cols);
    t.primaryKey = {"id"};
    cat.tables[name] = t;
  };
  add("poker_sites", {{"id", "uuid", false, "gen_random_uuid()"}, {"name", "text", false, {}}, {"color", "text", false, "'#6366f1'::text"}});
  add("transfers", {{"id", "uuid", false, "gen_random_uuid()"},
                    {"source_site_id", "uuid", false, {}},
                    {"destination_site_id", "uuid", false, {}},
                    {"amount", "numeric", false, {}}});
  add("sessions", {{"id", "uuid", false, "gen_random_uuid()"},
                   {"site_id", "uuid", false, {}},
                   {"updated_at", "timestamp with time zone", false, "now()"},
                   {"session_profit", "numeric", true, {}}});
  cat.tables["transfers"].foreignKeys = {{"transfers_source_site_id_fkey", "source_site_id", "poker_sites", "id"},
                                         {"transfers_destination_site_id_fkey", "destination_site_id", "poker_sites", "id"}};
  cat.tables["sessions"].foreignKeys = {{"sessions_site_id_fkey", "site_id", "poker_sites", "id"}};
  return cat;
}

// Gives the status of a refusal, or 0 if the call went through. Only HttpError is caught, so a
// different exception still breaks the test.
int statusOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const qb::HttpError &e) {
    return e.status;
  }
  return 0;
}

Statement build(Method m, const std::string &table, std::vector<std::pair<std::string, std::string>> params,
                Prefer prefer = {}, std::vector<std::string> cols = {}) {
  static const Catalogue cat = catalogue();
  // The plan is filled in directly, so parseQuery and buildStatement are the only steps that can
  // refuse a request here. The maxRows of 1000 becomes the LIMIT of a read that sets none.
  Plan p;
  p.method = m;
  p.table = cat.table(table);
  p.query = parseQuery(params);
  p.prefer = prefer;
  p.bodyColumns = cols;
  p.body = "[]";
  p.maxRows = 1000;
  return buildStatement(cat, p);
}

TEST(RestParse, SelectWithEmbedsAndHints) {
  // The commas inside parentheses do not split the list, so there are three items. The colon puts
  // an alias before the name, the exclamation mark puts a hint after it, and the parentheses make
  // an item an embed with its own children.
  auto items = parseSelect("*,source_site:source_site_id(name,color),poker_sites!site_id(*)");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].star);
  EXPECT_EQ(items[1].alias, "source_site");
  EXPECT_EQ(items[1].name, "source_site_id");
  EXPECT_TRUE(items[1].embed);
  EXPECT_EQ(items[1].children.size(), 2u);
  EXPECT_EQ(items[2].hint, "site_id");
}

TEST(RestParse, CompoundCursorInOr) {
  // A page cursor on two columns: later times, or the same time with a greater id. The value keeps
  // its own dot in ".5", so only the first two dots of a term may separate column, operator and
  // value, and the comma inside the nested and(...) must not split the outer list.
  auto c = parseLogic(true, "(updated_at.gt.2026-01-01T00:00:00.5+00:00,and(updated_at.eq.2026-01-01T00:00:00.5+00:00,id.gt.abc))");
  ASSERT_EQ(c.kind, Condition::Or);
  ASSERT_EQ(c.children.size(), 2u);
  EXPECT_EQ(c.children[0].values[0], "2026-01-01T00:00:00.5+00:00");
  ASSERT_EQ(c.children[1].kind, Condition::And);
  EXPECT_EQ(c.children[1].children[1].column, "id");
}

TEST(RestParse, InListQuoting) {
  // Quotes keep a comma inside one value, and a backslash keeps a quote inside one, so the text
  // gives three values and not four. An empty list is valid and has no values.
  auto c = parseFilter("name", R"(in.("a,b","c\"d",plain))");
  EXPECT_EQ(c.values, (std::vector<std::string>{"a,b", "c\"d", "plain"}));
  EXPECT_TRUE(parseFilter("id", "in.()").values.empty());
}

TEST(RestParse, OrderTerms) {
  auto o = parseOrder("played_at.desc.nullslast,id");
  ASSERT_EQ(o.size(), 2u);
  EXPECT_TRUE(o[0].desc);
  // Compared with false explicitly, since nullslast must be recorded as a choice. The second term
  // names no direction and sorts ascending.
  EXPECT_EQ(o[0].nullsFirst, false);
  EXPECT_FALSE(o[1].desc);
}

TEST(RestParse, PreferHeaders) {
  // Preferences may be joined by commas in one header or spread over several; the result gathers
  // them all.
  auto p = parsePrefer({"return=representation, count=exact", "resolution=merge-duplicates", "missing=default"});
  EXPECT_TRUE(p.representation);
  EXPECT_TRUE(p.countExact);
  EXPECT_TRUE(p.missingDefault);
  EXPECT_EQ(p.resolution, Prefer::Merge);
}

TEST(RestParse, RefusesOutsideTheGrammar) {
  // Calls are wrapped in functions because the parser throws, and statusOf has to be running when
  // it does. Besides bad syntax, the list covers limits: a name of 64 characters, one more than
  // PostgreSQL keeps by default, and 40 open parentheses. Operators outside the supported set,
  // such as like and not, are refused too, and so are limits and offsets that are not plain
  // digits.
  std::vector<std::function<void()>> cases = {
      [] { parseSelect("id;drop table x"); },
      [] { parseSelect("id::text"); },
      [] { parseSelect("a,,b"); },
      [] { parseSelect("poker_sites(name"); },
      [] { parseSelect(std::string(64, 'a')); },
      [] { parseSelect(std::string(40, '(')); },
      [] { parseFilter("id", "like.x"); },
      [] { parseFilter("id", "not.eq.x"); },
      [] { parseFilter("id", "eq"); },
      [] { parseFilter("id\"", "eq.x"); },
      [] { parseFilter("id", "in.x"); },
      [] { parseFilter("id", "is.maybe"); },
      [] { parseLogic(true, "a.eq.1"); },
      [] { parseLogic(true, "(a.eq.1"); },
      [] { parseLogic(true, "(a.eq.\"1)"); },
      [] { parseOrder("id.sideways"); },
      [] { parseOrder("id desc"); },
      [] { parseOrder("poker_sites(name).asc"); },
      [] { parseColumnList("\"a\",\"b;c\""); },
      [] { parseQuery({{"limit", "-1"}}); },
      [] { parseQuery({{"offset", "1e3"}}); },
  };
  // The index is printed because the functions have no name to show; it counts from 0.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(statusOf(cases[i]), 400) << "case " << i;
}

TEST(RestSql, ValuesAreParametersAndIdentifiersQuoted) {
  // The id value contains a quote and SQL words and must come back unchanged as the first
  // parameter, with no trace of it in the statement text.
  auto st = build(Method::Read, "sessions", {{"select", "id,site:site_id(name)"}, {"id", "eq.x'; drop table y; --"},
                                             {"or", "(site_id.is.null,id.in.(a,b))"}, {"order", "updated_at.desc"}});
  EXPECT_EQ(st.params.size(), 3u);
  EXPECT_EQ(st.params[0], "x'; drop table y; --");
  EXPECT_EQ(st.sql.find("drop"), std::string::npos);
  EXPECT_NE(st.sql.find("t0.\"id\" = $1"), std::string::npos);
  // The numbering runs on from the id filter's $1 into the nested condition: a is $2 and b is $3,
  // while the null test uses none.
  EXPECT_NE(st.sql.find("t0.\"site_id\" IS NULL OR t0.\"id\" IN ($2, $3)"), std::string::npos);
  EXPECT_NE(st.sql.find("LIMIT 1000"), std::string::npos);
  // A double quote inside an identifier and a single quote inside a literal are doubled, which is
  // how SQL keeps them from ending the name or string.
  EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quoteLiteral("it's"), "'it''s'");
}

// 300 stands for a choice the client must make, 400 for a request that cannot be carried out,
// including a delete that asks for a limit.
TEST(RestSql, RefusesUnknownNamesAndAmbiguousEmbeds) {
  struct Case {
    std::function<void()> f;
    int status;
  } cases[] = {
      {[] { build(Method::Read, "sessions", {{"select", "nope"}}); }, 400},
      {[] { build(Method::Read, "sessions", {{"nope", "eq.1"}}); }, 400},
      {[] { build(Method::Read, "sessions", {{"order", "nope.asc"}}); }, 400},
      {[] { build(Method::Read, "sessions", {{"select", "*,players(name)"}}); }, 400},
      {[] { build(Method::Read, "transfers", {{"select", "*,poker_sites(name)"}}); }, 300},
      {[] { build(Method::Insert, "sessions", {}, {}, {"nope"}); }, 400},
      {[] {
         Prefer p;
         p.resolution = Prefer::Merge;
         build(Method::Insert, "sessions", {{"on_conflict", "nope"}}, p, {"id"});
       },
       400},
      {[] { build(Method::Delete, "sessions", {{"limit", "1"}}); }, 400},
  };
  for (auto &c : cases) EXPECT_EQ(statusOf(c.f), c.status);
  // A hint picks one of two keys to the same table.
  EXPECT_EQ(statusOf([] { build(Method::Read, "transfers", {{"select", "*,poker_sites!source_site_id(name)"}}); }), 0);
}

TEST(RestSql, UpsertUpdatesOnlySentColumns) {
  Prefer p;
  p.resolution = Prefer::Merge;
  p.missingDefault = true;
  // The conflict column name is not among the sent columns, so it must be absent from the SET
  // list; a color missing from a row falls back to its default expression.
  auto st = build(Method::Insert, "poker_sites", {{"on_conflict", "name"}}, p, {"id", "color"});
  EXPECT_NE(st.sql.find("ON CONFLICT (\"name\") DO UPDATE SET \"id\" = EXCLUDED.\"id\", \"color\" = EXCLUDED.\"color\""),
            std::string::npos);
  EXPECT_NE(st.sql.find("ELSE ('#6366f1'::text)"), std::string::npos);
  EXPECT_EQ(st.params.size(), 1u);
}

TEST(RestJson, RowsAsTheHostedServiceGivesThem) {
  // The kind of a column, not the look of its text, decides how a value is written. The last name
  // contains a quote, so keys need escaping as well as values.
  std::vector<OutColumn> out{{"id", OutKind::String},  {"n", OutKind::Number},    {"ok", OutKind::Bool},
                             {"at", OutKind::Timestamp}, {"doc", OutKind::Raw},    {"odd", OutKind::Number},
                             {"q\"k", OutKind::String}};
  qb::Rows rows;
  rows.values.push_back({"a\"b\n", "-12.50", "t", "2026-01-02 03:04:05.123456+00", R"({"k": [1]})", "NaN", std::nullopt});
  rows.values.push_back({"x", "0", "f", "2026-01-02 03:04:05+05:30", std::nullopt, "Infinity", "é"});
  // Numbers keep their text, so -12.50 does not lose its zero, but NaN and Infinity are quoted
  // because JSON has no such numbers. A timestamp gets a T for the space, and an offset of +00 is
  // filled out to +00:00 while +05:30 stays. Raw JSON keeps its spacing, and a missing value
  // becomes null whatever the kind.
  EXPECT_EQ(rowsToJson(out, qb::RowsView(rows)),
            R"([{"id":"a\"b\n","n":-12.50,"ok":true,"at":"2026-01-02T03:04:05.123456+00:00","doc":{"k": [1]},"odd":"NaN","q\"k":null},)"
            R"({"id":"x","n":0,"ok":false,"at":"2026-01-02T03:04:05+05:30","doc":null,"odd":"Infinity","q\"k":"é"}])");
  EXPECT_EQ(rowsToJson(out, qb::RowsView(qb::Rows{})), "[]");
  // The single-row form writes the object without the surrounding array.
  EXPECT_EQ(rowToJson({{"k", OutKind::Bool}}, qb::RowsView(qb::Rows{{}, {{"f"}}, 0}), 0), R"({"k":false})");
}

// The same state 42501 gives 403 or 401 depending on the flag, while an unreachable database
// (08006) is 503.
TEST(RestSql, StatusForSqlState) {
  EXPECT_EQ(statusForSqlState("23505", false), 409);
  EXPECT_EQ(statusForSqlState("23502", false), 400);
  EXPECT_EQ(statusForSqlState("42501", false), 403);
  EXPECT_EQ(statusForSqlState("42501", true), 401);
  EXPECT_EQ(statusForSqlState("428C9", false), 400);
  EXPECT_EQ(statusForSqlState("08006", false), 503);
}

TEST(RestParse, QueryString) {
  // Splitting must come before decoding, or an encoded separator inside a value would cut it. Here
  // %2C turns into a comma, %2B into a plus sign and a bare plus into a space. The offset of a
  // timestamp therefore has to be sent as %2B to survive. A name without an equals sign still
  // counts as a pair.
  auto q = parseQueryString("/rest/v1/t?select=id%2Cname&updated_at=gt.2026-01-01T00%3A00%3A00%2B00%3A00&name=eq.a+b&flag");
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0], (std::pair<std::string, std::string>{"select", "id,name"}));
  EXPECT_EQ(q[1].second, "gt.2026-01-01T00:00:00+00:00");
  EXPECT_EQ(q[2].second, "eq.a b");
  EXPECT_EQ(q[3].first, "flag");
  EXPECT_TRUE(parseQueryString("/rest/v1/t").empty());
}

}  // namespace
