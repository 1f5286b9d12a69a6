/*
 * Turns the raw parts of a table request into a checked Request, or throws on the first thing it
 * cannot accept. The query string is split and percent-decoded first; each parameter then goes to
 * the small parser for its key, and any key that is not reserved becomes a column filter. Select
 * lists are read by a recursive parser that walks one cursor, while logic trees are cut at
 * top-level commas and parsed piece by piece. The body is parsed as JSON for validation and column
 * names, but inserts and updates pass on its original text. Function calls leave early with just
 * their arguments.
 */
#include "rest_request.h"

#include "errors.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qb::rest {

namespace {

constexpr size_t kMaxIdentifier = 63;  // longer names cannot exist in PostgreSQL
// Bounds the recursion of both nested grammars, so request text cannot drive the stack arbitrarily
// deep. The outermost list counts as depth 0, so eight further levels pass and a ninth is refused.
constexpr int kMaxDepth = 8;

// Error messages echo request text, so anything over 200 bytes is cut to keep them short.
std::string clip(const std::string& s) {
    return s.size() > 200 ? s.substr(0, 200) + "..." : s;
}

// Grammar errors share one status and code; what names the part being parsed and details says why.
// Being noreturn, it lets callers carry on without a return after a failed check.
[[noreturn]] void parseError(const std::string& what, const std::string& input, const std::string& details) {
    throw TableError(400, "PGRST100", "failed to parse " + what + " (" + clip(input) + ")", details);
}

// The cast matters: isalnum is undefined for negative values, which bytes above 0x7F become where
// char is signed.
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A bare identifier: letters, digits and underscores, at most 63 bytes.
bool validIdent(const std::string& s) {
    return !s.empty() && s.size() <= kMaxIdentifier && std::all_of(s.begin(), s.end(), identChar);
}

// Splits at commas outside parentheses and double quotes.
std::vector<std::string> splitTopLevel(const std::string& s, const std::string& what, const std::string& input) {
    // There is one more piece than there are splitting commas, so empty text yields one empty
    // piece. For example a,"b,c",(d,e) gives three: a, "b,c" and (d,e). Quotes and backslashes
    // stay in the pieces, since unquoteValue needs them later.
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            cur += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // quoted part.
            if (c == '\\' && i + 1 < s.size())
                cur += s[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')') {
            // Checked at each closing parenthesis, because text such as a)(b would balance out to
            // zero by the end.
            if (--depth < 0) parseError(what, input, "unbalanced parentheses");
        } else if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (quoted) parseError(what, input, "unterminated quoted value");
    if (depth != 0) parseError(what, input, "unbalanced parentheses");
    out.push_back(cur);
    return out;
}

// "quoted \"value\"" → its text; other values are taken as they are.
std::string unquoteValue(const std::string& v) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        // A backslash is dropped and the character after it kept. The bound leaves out the closing
        // quote, so a backslash directly before that quote is kept as text.
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

std::vector<std::string> parseInList(const std::string& value, const std::string& input) {
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
        parseError("filter", input, "in needs a list in parentheses: in.(a,b)");
    std::string inner = value.substr(1, value.size() - 2);
    std::vector<std::string> out;
    // An empty list must return here: splitting empty text would give one empty string, making
    // in.() match the empty value instead of nothing listed.
    if (inner.empty()) return out;
    for (auto& item : splitTopLevel(inner, "filter", input)) out.push_back(unquoteValue(item));
    return out;
}

const std::set<std::string>& operators() {
    static const std::set<std::string> ops{"eq", "neq", "gt", "gte", "lt", "lte", "in", "is"};
    return ops;
}

// Builds one comparison, shared by plain filters and logic trees. Column and operator are checked
// before the value is looked at, and input serves error messages only.
Condition leaf(const std::string& column, const std::string& op, const std::string& value, bool inLogic,
               const std::string& input) {
    if (!validIdent(column)) parseError("filter", input, "not a column name: " + clip(column));
    if (!operators().count(op)) parseError("filter", input, "unknown operator: " + clip(op));
    Condition c;
    c.column = column;
    c.op = op;
    if (op == "in") {
        c.values = parseInList(value, input);
    } else if (op == "is") {
        std::string v = value;
        // The keyword is stored in lower case, so is.NULL and is.null give the same condition.
        // Operator names get no such treatment and must already be lower case.
        std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (v != "null" && v != "not_null" && v != "true" && v != "false" && v != "unknown")
            parseError("filter", input, "is takes null, not_null, true, false or unknown");
        c.values = {v};
    } else {
        // Within a logic tree commas and parentheses are syntax, so values holding them are quoted
        // and the quotes come off here. A plain filter has the whole parameter to itself, and its
        // quotes are part of the value.
        c.values = {inLogic ? unquoteValue(value) : value};
    }
    return c;
}

// Text shrinks to the nested part at each level, while input stays the full parameter so that
// errors show what was sent.
Condition parseLogicAt(bool isOr, const std::string& text, const std::string& input, int depth) {
    if (depth > kMaxDepth) parseError("logic tree", input, "nested too deeply");
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        parseError("logic tree", input, "expected a list in parentheses");
    Condition c;
    c.kind = isOr ? Condition::Or : Condition::And;
    // An empty list yields one empty item, which has no dots and is therefore refused below.
    for (auto& item : splitTopLevel(text.substr(1, text.size() - 2), "logic tree", input)) {
        // Only the word is cut off; the parenthesis stays because the recursive call expects it.
        // So and(a.eq.1,b.eq.2) is passed on as (a.eq.1,b.eq.2).
        if (item.rfind("and(", 0) == 0)
            c.children.push_back(parseLogicAt(false, item.substr(3), input, depth + 1));
        else if (item.rfind("or(", 0) == 0)
            c.children.push_back(parseLogicAt(true, item.substr(2), input, depth + 1));
        else {
            // Only the first two dots separate, so the value may contain more: price.gt.1.5 has
            // dots at 5 and 8, giving price, gt and 1.5.
            size_t d1 = item.find('.');
            // Without a first dot the search must be skipped, since npos + 1 wraps to 0 and would
            // start again from the beginning.
            size_t d2 = d1 == std::string::npos ? d1 : item.find('.', d1 + 1);
            if (d2 == std::string::npos) parseError("logic tree", input, "expected column.operator.value");
            c.children.push_back(
                leaf(item.substr(0, d1), item.substr(d1 + 1, d2 - d1 - 1), item.substr(d2 + 1), true, input));
        }
    }
    return c;
}

// A recursive descent parser: items reads a comma list, item reads one entry and calls items again
// for an embed's children. The cursor pos is shared by them and only moves forward. The text is
// held by reference and must outlive the parser.
struct SelectParser {
    const std::string& s;
    size_t pos = 0;

    [[noreturn]] void fail(const std::string& why) { parseError("select parameter", s, why); }

    // Reads a name at the cursor and leaves the cursor just past it. A quoted name may hold
    // characters a bare one cannot, but has no escapes: the next quote ends it.
    std::string name() {
        std::string out;
        if (pos < s.size() && s[pos] == '"') {
            size_t end = s.find('"', pos + 1);
            if (end == std::string::npos) fail("unterminated quoted name");
            out = s.substr(pos + 1, end - pos - 1);
            pos = end + 1;
        } else {
            while (pos < s.size() && identChar(s[pos])) out += s[pos++];
        }
        if (out.empty())
            fail(pos < s.size() ? std::string("unexpected \"") + s[pos] + "\"" : "unexpected end of input");
        if (out.size() > kMaxIdentifier) fail("name too long");
        return out;
    }

    // Stops at the first character that is not a comma and leaves it to the caller, which expects
    // a closing parenthesis for an embed or the end of the text at the top. After a comma another
    // item is required, so a trailing one fails.
    std::vector<SelectItem> items(int depth) {
        if (depth > kMaxDepth) fail("embedding nested too deeply");
        std::vector<SelectItem> out;
        while (true) {
            out.push_back(item(depth));
            if (pos < s.size() && s[pos] == ',') {
                ++pos;
                continue;
            }
            return out;
        }
    }

    // The parts come in a fixed order: alias, name, hint, children. For
    // author:users!owner_id(name) the alias is author, the name users, the hint owner_id, and name
    // is the one child.
    SelectItem item(int depth) {
        SelectItem it;
        if (pos < s.size() && s[pos] == '*') {
            ++pos;
            it.star = true;
            return it;
        }
        it.name = name();
        if (pos < s.size() && s[pos] == ':') {
            // Looked for before the colon is consumed, so that id::text gets its own message
            // instead of failing on an unexpected character.
            if (pos + 1 < s.size() && s[pos + 1] == ':') fail("casts are not supported");
            ++pos;
            // What was read first turns out to be the output key once a colon follows, so it moves
            // to alias and the real name is read next.
            it.alias = it.name;
            it.name = name();
        }
        if (pos < s.size() && s[pos] == '!') {
            ++pos;
            it.hint = name();
        }
        if (pos < s.size() && s[pos] == '(') {
            ++pos;
            it.embed = true;
            if (pos < s.size() && s[pos] == ')') {
                // Empty parentheses mean all columns: users() parses the same as users(*).
                SelectItem star;
                star.star = true;
                it.children.push_back(star);
            } else {
                it.children = items(depth + 1);
            }
            if (pos >= s.size() || s[pos] != ')') fail("expected \")\"");
            ++pos;
        } else if (!it.hint.empty()) {
            fail("a hint needs an embedded resource");
        }
        // A closing parenthesis is let through because it may belong to an enclosing embed; at the
        // top level parseSelect refuses it as leftover text.
        if (pos < s.size() && s[pos] != ',' && s[pos] != ')') fail(std::string("unexpected \"") + s[pos] + "\"");
        return it;
    }
};

// Fifteen digits always fit in a long long, so the conversion cannot overflow, and the digits-only
// check rules out signs and spaces.
long long parseCount(const std::string& key, const std::string& v) {
    if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        parseError(key + " parameter", v, "expected a non-negative integer");
    return std::stoll(v);
}

// The pieces of text between separators (one piece for text without any).
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Strips spaces and tabs at both ends; text of nothing else becomes empty.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::vector<SelectItem> parseSelect(const std::string& text) {
    if (text.empty()) {
        SelectItem star;
        star.star = true;
        return {star};
    }
    SelectParser p{text};
    auto items = p.items(0);
    // The item list ends quietly at a character it cannot use, so something like a) is only caught
    // by this check.
    if (p.pos != text.size()) p.fail(std::string("unexpected \"") + text[p.pos] + "\"");
    return items;
}

// Splits at the first dot alone, so eq.1.5 is the operator eq with the value 1.5.
Condition parseFilter(const std::string& column, const std::string& text) {
    size_t dot = text.find('.');
    if (dot == std::string::npos) parseError("filter", column + "=" + text, "expected operator.value");
    std::string op = text.substr(0, dot);
    if (op == "not") parseError("filter", column + "=" + text, "negated filters are not supported");
    return leaf(column, op, text.substr(dot + 1), false, column + "=" + text);
}

// Puts the parameter's name back in front, so error messages quote the filter as it was written.
Condition parseLogic(bool isOr, const std::string& text) {
    return parseLogicAt(isOr, text, std::string(isOr ? "or=" : "and=") + text, 0);
}

std::vector<OrderTerm> parseOrder(const std::string& text) {
    std::vector<OrderTerm> out;
    for (auto& term : split(text, ',')) {
        auto parts = split(term, '.');
        OrderTerm t;
        t.column = parts[0];
        if (!validIdent(t.column)) parseError("order parameter", text, "not a column name: " + clip(t.column));
        // The direction and the null placement are each optional but must come in this order. In
        // a.nullslast.desc the first test finds no direction, the second takes nullslast, and desc
        // is left over and refused. With no placement given, nullsFirst stays unset.
        size_t i = 1;
        if (i < parts.size() && (parts[i] == "asc" || parts[i] == "desc")) t.desc = parts[i++] == "desc";
        if (i < parts.size() && (parts[i] == "nullsfirst" || parts[i] == "nullslast"))
            t.nullsFirst = parts[i++] == "nullsfirst";
        if (i != parts.size()) parseError("order parameter", text, "unexpected \"" + clip(parts[i]) + "\"");
        out.push_back(t);
    }
    return out;
}

// Preferences it does not recognize are skipped rather than refused. When settings conflict, the
// later one wins, across headers as well as within one.
Prefer parsePrefer(const std::vector<std::string>& headerValues) {
    Prefer p;
    for (auto& h : headerValues) {
        for (auto& piece : split(h, ',')) {
            std::string item = trim(piece);
            if (item == "return=representation")
                p.representation = true;
            else if (item == "return=minimal" || item == "return=headers-only")
                p.representation = false;
            else if (item.rfind("count=", 0) == 0)
                p.countExact = true;  // planned and estimated are counted exactly
            else if (item == "missing=default")
                p.missingDefault = true;
            else if (item == "missing=null")
                p.missingDefault = false;
            else if (item == "resolution=merge-duplicates")
                p.resolution = Prefer::Merge;
            else if (item == "resolution=ignore-duplicates")
                p.resolution = Prefer::Ignore;
        }
    }
    return p;
}

std::vector<std::string> parseColumnList(const std::string& text) {
    std::vector<std::string> out;
    for (auto c : split(text, ',')) {
        // Quotes are optional and add nothing: the text inside must still be a bare identifier.
        if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
        if (!validIdent(c)) parseError("columns parameter", text, "not a column name: " + clip(c));
        out.push_back(c);
    }
    return out;
}

// Repeated filters and order terms add up in request order, whereas a repeated select, limit,
// offset, columns or on_conflict replaces the earlier one. The reserved keys are tested first, so
// a column with such a name cannot be filtered through a plain parameter.
Query parseQuery(const std::vector<std::pair<std::string, std::string>>& params) {
    Query q;
    bool haveSelect = false;
    for (auto& [key, value] : params) {
        if (key == "select") {
            q.select = parseSelect(value);
            haveSelect = true;
        } else if (key == "order") {
            auto terms = parseOrder(value);
            q.order.insert(q.order.end(), terms.begin(), terms.end());
        } else if (key == "limit") {
            q.limit = parseCount(key, value);
        } else if (key == "offset") {
            q.offset = parseCount(key, value);
        } else if (key == "columns") {
            q.columns = parseColumnList(value);
        } else if (key == "on_conflict") {
            q.onConflict = parseColumnList(value);
        } else if (key == "or" || key == "and") {
            q.filters.push_back(parseLogic(key == "or", value));
        } else {
            q.filters.push_back(parseFilter(key, value));
        }
    }
    if (!haveSelect) q.select = parseSelect("");
    return q;
}

std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t q = target.find('?');
    if (q == std::string::npos) return out;
    auto decode = [](const std::string& s) {
        std::string r;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '+')
                r += ' ';
            else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                // Both digits were checked above, so the conversion cannot throw: %2C gives 44, a
                // comma. A percent sign without two hex digits after it stays as it is.
                r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                r += c;
        }
        return r;
    };
    std::string query = target.substr(q + 1);
    size_t hash = query.find('#');
    if (hash != std::string::npos) query.resize(hash);
    // Splitting comes before decoding, so an encoded separator stays in its value: a=eq.1%262
    // gives the key a and the value eq.1&2.
    for (auto& part : split(query, '&')) {
        if (part.empty()) continue;
        // Later equals signs belong to the value, and a part without one becomes a key with an
        // empty value.
        size_t eq = part.find('=');
        if (eq == std::string::npos)
            out.emplace_back(decode(part), "");
        else
            out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
    }
    return out;
}

std::vector<std::string> bodyColumns(const json& body, const std::optional<std::vector<std::string>>& columns) {
    auto invalid = [](const std::string& msg) { return TableError(400, "PGRST102", msg); };
    if (!body.is_object() && !body.is_array()) throw invalid("Empty or invalid json");
    if (body.is_array())
        for (auto& row : body)
            if (!row.is_object()) throw invalid("Empty or invalid json");
    // Given columns are returned without comparing them to the objects' keys, but only after the
    // body's shape has been checked.
    if (columns) return *columns;
    // An empty array names no columns, and leaving here keeps body[0] below from being read when
    // there is no first row.
    if (body.is_object() || body.empty()) {
        std::vector<std::string> keys;
        if (body.is_object())
            for (auto& [k, v] : body.items()) keys.push_back(k);
        return keys;
    }
    // Comparing sets ignores the order of keys, so rows with a,b and b,a match. The result comes
    // back sorted by name.
    std::set<std::string> first;
    for (auto& [k, v] : body[0].items()) first.insert(k);
    for (auto& row : body) {
        std::set<std::string> keys;
        for (auto& [k, v] : row.items()) keys.insert(k);
        if (keys != first) throw invalid("All object keys must match");
    }
    return {first.begin(), first.end()};
}

namespace {

// A request without a profile passes; one that names a schema must name public exactly.
void checkProfile(const std::optional<std::string>& profile) {
    if (profile && *profile != "public")
        throw TableError(406, "PGRST106", "Invalid schema: " + clip(*profile), nullptr,
                         "Only the following schemas are exposed: public");
}

// Compares the beginning only, so parameters such as a charset may follow. A missing content type
// is accepted.
void checkJsonType(const std::string& contentType) {
    if (!contentType.empty() && contentType.rfind("application/json", 0) != 0)
        throw TableError(415, "PGRST107", "Content-Type not acceptable: " + clip(contentType));
}

json parseBody(const std::string& text) {
    // The false argument turns off the JSON library's exceptions; a failed parse comes back as a
    // discarded value, which is reported as a TableError instead.
    json body = json::parse(text, nullptr, false);
    if (body.is_discarded()) throw TableError(400, "PGRST102", "Empty or invalid json");
    return body;
}

}  // namespace

Request parseRequest(Method method, const std::string& name, const std::string& target, const Headers& headers,
                     const std::string& body) {
    Request r;
    r.method = method;
    r.name = name;
    checkProfile(headers.profile);
    r.prefer = parsePrefer(headers.prefer);
    r.single = headers.accept.find("application/vnd.pgrst.object+json") != std::string::npos;
    auto params = parseQueryString(target);

    // Calls return from this branch, so their query stays at its defaults. The one parameter let
    // through is select=*, which asks for nothing beyond the whole result.
    if (method == Method::Call) {
        for (auto& [key, value] : params)
            if (key != "select" || value != "*")
                throw TableError(400, "PGRST100", "Query parameters are not supported on function calls", nullptr,
                                 "Filter the result in the function itself");
        checkJsonType(headers.contentType);
        // An empty body means a call without arguments, while an insert or update with an empty
        // body fails to parse.
        r.args = body.empty() ? json::object() : parseBody(body);
        if (!r.args.is_object())
            throw TableError(400, "PGRST102", "Empty or invalid json",
                             "A function call takes one JSON object of named arguments");
        return r;
    }

    r.query = parseQuery(params);
    if (method == Method::Insert || method == Method::Update) {
        checkJsonType(headers.contentType);
        json parsed = parseBody(body);
        if (method == Method::Update && !parsed.is_object())
            throw TableError(400, "PGRST102", "Empty or invalid json", "An update takes one JSON object");
        r.bodyColumns = bodyColumns(parsed, r.query.columns);
        // The original text is kept rather than the parsed value written out again. A single
        // object to insert is wrapped, {"a":1} becoming [{"a":1}], so that later stages find an
        // array for every insert.
        if (method == Method::Update)
            r.body = body;
        else
            r.body = parsed.is_array() ? body : "[" + body + "]";
    }
    // Tests whether the parameters were given, not their values, so limit=0 is refused here too.
    if ((method == Method::Update || method == Method::Delete) && (r.query.limit || r.query.offset))
        parseError(
            "limit parameter", "",
            std::string("limit and offset are not supported on ") + (method == Method::Update ? "updates" : "deletes"));
    return r;
}

}  // namespace qb::rest
