/*
 * Resolves a function name and the keys of a JSON object to one catalogue entry and writes the
 * SELECT that calls it. The overloads under the name are each tested against the key set, and
 * planning goes on only when exactly one fits. The values stay together in a single JSON
 * parameter, which the statement unpacks into typed columns and hands over by name. How the result
 * is wrapped depends on whether the function returns a set, nothing or one value.
 */
#include "rest_rpc.h"

#include "errors.h"
#include "rest_sql.h"

#include <algorithm>
#include <set>

namespace qb::rest {

namespace {

std::string clip(const std::string& s, size_t n = 100) {
    return s.size() > n ? s.substr(0, n) + "..." : s;
}

// Tests both directions: each key must name an argument, and each argument without a default must
// have a key. With arguments a and b, where b has a default, {a} and {a, b} match, while {b} and
// {a, c} do not.
bool matches(const Function& f, const std::set<std::string>& keys) {
    for (auto& k : keys)
        if (std::none_of(f.args.begin(), f.args.end(), [&](const Argument& a) { return a.name == k; })) return false;
    return std::all_of(f.args.begin(), f.args.end(),
                       [&](const Argument& a) { return a.hasDefault || keys.count(a.name); });
}

std::string signature(const std::string& name, const std::set<std::string>& keys) {
    std::string out = "public." + clip(name) + "(";
    size_t i = 0;
    for (auto& k : keys) {
        // Nine keys print as the first eight in sorted order, then an ellipsis, which bounds the
        // length of the error message.
        if (i == 8) {
            out += ", ...";
            break;
        }
        out += (i++ ? ", " : "") + clip(k, 63);
    }
    return out + ")";
}

std::set<std::string> keysOf(const json& args) {
    std::set<std::string> keys;
    if (args.is_object())
        for (auto& [k, v] : args.items()) keys.insert(k);
    return keys;
}

}  // namespace

bool hasMatch(const Catalogue& cat, const std::string& name, const json& args) {
    auto keys = keysOf(args);
    auto [from, to] = cat.functions.equal_range(name);
    return std::any_of(from, to, [&](const auto& entry) { return matches(entry.second, keys); });
}

Call planCall(const Catalogue& cat, const std::string& name, const json& args, bool single) {
    if (!args.is_object())
        throw TableError(400, "PGRST102", "Empty or invalid json",
                         "A function call takes one JSON object of named arguments");
    auto keys = keysOf(args);
    std::vector<const Function*> found;
    auto [from, to] = cat.functions.equal_range(name);
    for (auto it = from; it != to; ++it)
        if (matches(it->second, keys)) found.push_back(&it->second);
    if (found.empty())
        throw TableError(
            404, "PGRST202", "Could not find the function " + signature(name, keys) + " in the schema cache", nullptr,
            from == to ? json(nullptr) : json("The function exists, but its arguments differ from the ones given"));
    if (found.size() > 1)
        throw TableError(
            300, "PGRST203",
            "Could not choose the best candidate function between several overloads of public." + clip(name), nullptr,
            "Name the arguments so that only one overload takes them");

    Call call;
    const Function& f = *found[0];
    call.function = &f;
    call.single = single;
    // Named notation, with each value read from the JSON object as the
    // argument's declared type. Omitted arguments take their defaults.
    std::string argList, columns;
    for (auto& a : f.args) {
        if (!keys.count(a.name)) continue;
        std::string id = quoteIdent(a.name);
        argList += (argList.empty() ? "" : ", ") + id + " => _a." + id;
        columns += (columns.empty() ? "" : ", ") + id + " " + a.type;
    }
    std::string invoke = "public." + quoteIdent(f.name) + "(" + argList + ")";
    std::string from_;
    // With no argument given there is neither a parameter nor a FROM clause, so the call stands
    // alone as public."f"().
    if (!columns.empty()) {
        call.params.emplace_back(args.dump());
        from_ = " FROM json_to_record($1::json) AS _a(" + columns + ")";
    }
    if (f.returnsSet) {
        call.result = CallResult::Set;
        // An aggregate yields one row even for an empty set; coalesce then gives [] where json_agg
        // alone would give NULL.
        call.sql = std::string(single ? "SELECT CASE WHEN count(*) = 1 THEN (json_agg(_r) -> 0)::text END, count(*)"
                                      : "SELECT coalesce(json_agg(_r), '[]')::text, count(*)") +
                   (from_.empty() ? " FROM " + invoke + " AS _r" : from_ + " CROSS JOIN LATERAL " + invoke + " AS _r");
    } else if (f.returnsVoid()) {
        call.result = CallResult::Void;
        call.sql = "SELECT " + invoke + from_;
    } else {
        call.sql = "SELECT to_json(" + invoke + ")::text" + from_;
    }
    return call;
}

}  // namespace qb::rest
