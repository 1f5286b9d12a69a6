/*
 * Checks how the REST layer turns the text of a request into typed values. The first tests call
 * the single parsers with literal strings, the last ones parseRequest, which takes the method,
 * name, target, headers and body together. Nothing is sent to a server or database. A refusal is a
 * thrown qb::HttpError, which statusOf turns into a number that the tables of bad input can
 * compare.
 */
#include "rest_request.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qb::rest;

// Returns 0 when f throws nothing, so an input that is accepted by mistake fails the comparison
// with 400.
int statusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qb::HttpError& e) {
        return e.status;
    }
    return 0;
}

TEST(RestParse, SelectWithEmbedsAndHints) {
    // Three items, not four: the comma in (name,color) lies inside parentheses and does not split
    // the list. Before the colon stands the alias, after ! the hint.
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
    // The true argument makes the outer list an Or. Only the first two dots of a term separate
    // column, operator and value, so the timestamp keeps the dot in 00.5.
    auto c = parseLogic(
        true, "(updated_at.gt.2026-01-01T00:00:00.5+00:00,and(updated_at.eq.2026-01-01T00:00:00.5+00:00,id.gt.abc))");
    ASSERT_EQ(c.kind, Condition::Or);
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[0].values[0], "2026-01-01T00:00:00.5+00:00");
    ASSERT_EQ(c.children[1].kind, Condition::And);
    EXPECT_EQ(c.children[1].children[1].column, "id");
}

TEST(RestParse, InListQuoting) {
    // The raw string hands the backslash on to the parser. Quotes hold the comma of "a,b" inside
    // one value, and \" is a quote within them.
    auto c = parseFilter("name", R"(in.("a,b","c\"d",plain))");
    EXPECT_EQ(c.values, (std::vector<std::string>{"a,b", "c\"d", "plain"}));
    // An empty list gives no values, not one empty value.
    EXPECT_TRUE(parseFilter("id", "in.()").values.empty());
}

TEST(RestParse, OrderTerms) {
    auto o = parseOrder("played_at.desc.nullslast,id");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_TRUE(o[0].desc);
    EXPECT_EQ(o[0].nullsFirst, false);
    EXPECT_FALSE(o[1].desc);
}

TEST(RestParse, PreferHeaders) {
    auto p = parsePrefer({"return=representation, count=exact", "resolution=merge-duplicates", "missing=default"});
    EXPECT_TRUE(p.representation);
    EXPECT_TRUE(p.countExact);
    EXPECT_TRUE(p.missingDefault);
    EXPECT_EQ(p.resolution, Prefer::Merge);
}

TEST(RestParse, RefusesOutsideTheGrammar) {
    // Among these are a name of 64 letters, one more than PostgreSQL's usual limit of 63 bytes,
    // and forty parentheses that never close.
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
        [] {
            parseQuery({{"limit", "-1"}});
        },
        [] {
            parseQuery({{"offset", "1e3"}});
        },
    };
    // The lambdas have no names, so a failure is reported by its index, counted from zero.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(statusOf(cases[i]), 400) << "case " << i;
}

TEST(RestParse, QueryString) {
    // A bare + decodes to a space, so a real plus sign has to arrive as %2B: the timestamp keeps
    // +00:00, while a+b becomes "a b".
    auto q = parseQueryString(
        "/rest/v1/t?select=id%2Cname&updated_at=gt.2026-01-01T00%3A00%3A00%2B00%3A00&name=eq.a+b&flag");
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>{"select", "id,name"}));
    EXPECT_EQ(q[1].second, "gt.2026-01-01T00:00:00+00:00");
    EXPECT_EQ(q[2].second, "eq.a b");
    EXPECT_EQ(q[3].first, "flag");
    EXPECT_TRUE(parseQueryString("/rest/v1/t").empty());
}

TEST(RestRequest, RefusesRequestsOutsideTheApi) {
    // Headers is filled in the order accepted type, content type, schema, Prefer values. The form
    // body expects 415 and the auth schema 406; the other cases expect 400.
    struct Case {
        const char* what;
        Method method;
        std::string target, body;
        Headers headers;
        int status;
    } cases[] = {
        {"delete with a limit", Method::Delete, "/rest/v1/t?id=eq.1&limit=1", "", {}, 400},
        {"update with an offset", Method::Update, "/rest/v1/t?offset=2", "{}", {}, 400},
        {"update with an array", Method::Update, "/rest/v1/t", "[{}]", {}, 400},
        {"insert of a number", Method::Insert, "/rest/v1/t", "5", {}, 400},
        {"insert that is not JSON", Method::Insert, "/rest/v1/t", "{\"a\":", {}, 400},
        {"insert of unlike rows", Method::Insert, "/rest/v1/t", R"([{"a":1},{"b":2}])", {}, 400},
        {"insert as a form",
         Method::Insert,
         "/rest/v1/t",
         "{}",
         {"", "application/x-www-form-urlencoded", {}, {}},
         415},
        {"another schema", Method::Read, "/rest/v1/t", "", {"", "", "auth", {}}, 406},
        {"call with a filter", Method::Call, "/rest/v1/rpc/f?a=eq.1", "{}", {}, 400},
        {"call with an array", Method::Call, "/rest/v1/rpc/f", "[1]", {}, 400},
        {"call of another schema", Method::Call, "/rest/v1/rpc/f", "{}", {"", "", "auth", {}}, 406},
    };
    // The name passed is t even where the target ends in rpc/f, because parseRequest takes it as
    // an argument of its own.
    for (auto& c : cases)
        EXPECT_EQ(statusOf([&] { parseRequest(c.method, "t", c.target, c.headers, c.body); }), c.status) << c.what;
}

TEST(RestRequest, TypedFromQueryHeadersAndBody) {
    Headers h{"application/vnd.pgrst.object+json", "application/json", "public", {"return=representation"}};
    Request r =
        parseRequest(Method::Insert, "sessions", "/rest/v1/sessions?select=id&columns=a,b", h, R"({"a":1,"b":2})");
    EXPECT_TRUE(r.single);
    EXPECT_TRUE(r.prefer.representation);
    EXPECT_EQ(r.body, R"([{"a":1,"b":2}])");  // one object becomes a list of one
    EXPECT_EQ(r.bodyColumns, (std::vector<std::string>{"a", "b"}));
    // A call with an empty body gets an empty argument object rather than a parse error.
    EXPECT_EQ(parseRequest(Method::Call, "f", "/rest/v1/rpc/f", {}, "").args, qb::json::object());
}

}  // namespace
