/*
 * Checks how planCall picks a database function by the names of the JSON arguments and writes the
 * SQL that calls it. The tests share a small hand-made catalogue and look only at the resulting
 * plan or the thrown status, so no database is needed.
 */
#include "rest_rpc.h"

#include <gtest/gtest.h>

namespace {

using namespace qb::rest;

Catalogue catalogue() {
    Catalogue cat;
    // pick and either are added twice under one name, and the tests need both overloads to be
    // kept. The flag on an argument marks it as one the caller may leave out.
    auto add = [&](Function f) { cat.functions.emplace(f.name, f); };
    add({"adjust",
         {{"fund_id", "uuid", false}, {"delta", "numeric", false}, {"note", "text", true}},
         "numeric",
         false});
    add({"pick", {{"x", "integer", false}}, "text", false});
    add({"pick", {{"y", "text", false}}, "text", false});
    add({"either", {{"x", "integer", true}}, "text", false});
    add({"either", {{"y", "text", true}}, "text", false});
    add({"sites", {}, "poker_sites", true});
    add({"touch", {{"tag", "text", false}}, "void", false});
    return cat;
}

int statusOf(const std::string& name, const qb::json& args) {
    static const Catalogue cat = catalogue();
    try {
        planCall(cat, name, args);
    } catch (const qb::HttpError& e) {
        return e.status;
    }
    return 200;
}

TEST(RestCall, ChoosesTheFunctionByArgumentNames) {
    // An overload fits when its required arguments are given and no unknown one is. {x, y} fits
    // neither pick, so 404; {} fits both versions of either, so 300.
    struct Case {
        const char* name;
        qb::json args;
        int status;
    } cases[] = {
        {"adjust", {{"fund_id", "f"}, {"delta", 1}}, 200},
        {"adjust", {{"delta", 1}, {"fund_id", "f"}, {"note", "n"}}, 200},
        {"adjust", {{"fund_id", "f"}}, 404},                                  // a required one missing
        {"adjust", {{"fund_id", "f"}, {"delta", 1}, {"user_id", "u"}}, 404},  // one it does not take
        {"adjust", {{"fund_id", "f"}, {"delta", 1}, {"delta\" => 1); --", 1}}, 404},
        {"pick", {{"x", 1}}, 200},
        {"pick", {{"y", "a"}}, 200},
        {"pick", {{"x", 1}, {"y", "a"}}, 404},
        {"either", qb::json::object(), 300},  // both overloads take no arguments
        {"sites", qb::json::object(), 200},
        {"nope", qb::json::object(), 404},
        {"public.adjust", {{"fund_id", "f"}, {"delta", 1}}, 404},
        {"adjust", qb::json::array(), 400},
    };
    for (auto& c : cases) EXPECT_EQ(statusOf(c.name, c.args), c.status) << c.name << " " << c.args.dump();
}

TEST(RestCall, ArgumentsTravelAsOneParameterTypedByTheFunction) {
    // The caller gives delta first, but the SQL follows the declared order. The omitted note
    // appears nowhere in it, which leaves its default to the database. "-30" may stay a string
    // because json_to_record converts it to numeric.
    Call c = planCall(catalogue(), "adjust", {{"delta", "-30"}, {"fund_id", "f"}});
    EXPECT_EQ(c.result, CallResult::Value);
    ASSERT_EQ(c.params.size(), 1u);
    // Compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(qb::json::parse(*c.params[0]), (qb::json{{"delta", "-30"}, {"fund_id", "f"}}));
    EXPECT_EQ(c.sql,
              "SELECT to_json(public.\"adjust\"(\"fund_id\" => _a.\"fund_id\", \"delta\" => _a.\"delta\"))::text "
              "FROM json_to_record($1::json) AS _a(\"fund_id\" uuid, \"delta\" numeric)");
}

TEST(RestCall, ResultShapes) {
    EXPECT_EQ(planCall(catalogue(), "sites", qb::json::object()).result, CallResult::Set);
    // Without arguments no parameter is sent at all, not even an empty object.
    EXPECT_TRUE(planCall(catalogue(), "sites", qb::json::object()).params.empty());
    EXPECT_EQ(planCall(catalogue(), "touch", {{"tag", "t"}}).result, CallResult::Void);
}

}  // namespace
