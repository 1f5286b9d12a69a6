/*
 * Turns the text of a table API request into parameterised SQL and the rows that come back into
 * JSON. parseQueryString splits the request target into decoded pairs, and parseQuery sorts these
 * into a Query of select items, filters, order and limits. buildStatement checks the names against
 * the Catalogue and writes the SQL through Builder, which puts filter values into the parameter
 * list rather than the text. It also records the output columns in Statement::out, and rowsToJson
 * and rowToJson read the result by those same positions. Malformed or unknown input leaves as an
 * HttpError with a JSON body, while statusForSqlState picks the status for errors the database
 * raises.
 */
#include "rest_query.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qb::rest {

namespace {

constexpr size_t kMaxIdentifier = 63; // longer names cannot exist in PostgreSQL
// Bounds the recursion that request text can cause in logic trees and embeds. The outermost level
// is depth 0, so eight levels nested inside it pass and a ninth is refused.
constexpr int kMaxDepth = 8;

std::string clip(const std::string &s) { return s.size() > 200 ? s.substr(0, 200) + "..." : s; }

// Clips the input but not the details, so a caller that puts request text into details has to clip
// it first.
[[noreturn]] void parseError(const std::string &what, const std::string &input, const std::string &details) {
  throw HttpError(400, json{{"code", "PGRST100"},
                            {"message", "failed to parse " + what + " (" + clip(input) + ")"},
                            {"details", details},
                            {"hint", nullptr}});
}

[[noreturn]] void unknownColumn(const Table &t, const std::string &name) {
  throw HttpError(400, json{{"code", "42703"},
                            {"message", "column " + t.name + "." + clip(name) + " does not exist"},
                            {"details", nullptr},
                            {"hint", nullptr}});
}

[[noreturn]] void unknownBodyColumn(const Table &t, const std::string &name) {
  throw HttpError(400, json{{"code", "PGRST204"},
                            {"message", "Could not find the '" + clip(name) + "' column of '" + t.name +
                                            "' in the schema cache"},
                            {"details", nullptr},
                            {"hint", nullptr}});
}

// The cast matters: isalnum is undefined for negative values, which bytes from 0x80 up are where
// char is signed.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A bare identifier: letters, digits and underscores, at most 63 bytes.
bool validIdent(const std::string &s) {
  return !s.empty() && s.size() <= kMaxIdentifier && std::all_of(s.begin(), s.end(), identChar);
}

// Splits at commas outside parentheses and double quotes.
std::vector<std::string> splitTopLevel(const std::string &s, const std::string &what, const std::string &input) {
  // Quotes, backslashes and parentheses stay in the pieces, because unquoteValue and the nested
  // parsers still need them. For example a,"b,c",(d,e) gives three pieces: a, then "b,c" with its
  // quotes, then (d,e). Empty text gives one empty piece.
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      cur += c;
      // An escaped character is taken together with its backslash, so \" does not end the quoted
      // part.
      if (c == '\\' && i + 1 < s.size()) cur += s[++i];
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++depth;
    else if (c == ')') {
      // Checked at once, since text such as )( would otherwise come out balanced at the end.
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
std::string unquoteValue(const std::string &v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    // The bound stops an escape from reaching the closing quote, so a backslash right before that
    // quote is kept as text.
    if (v[i] == '\\' && i + 2 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

std::vector<std::string> parseInList(const std::string &value, const std::string &input) {
  if (value.size() < 2 || value.front() != '(' || value.back() != ')')
    parseError("filter", input, "in needs a list in parentheses: in.(a,b)");
  std::string inner = value.substr(1, value.size() - 2);
  std::vector<std::string> out;
  // An empty list is returned before splitting, which would make one empty value of it.
  // Builder::condition turns the empty list into false.
  if (inner.empty()) return out;
  for (auto &item : splitTopLevel(inner, "filter", input)) out.push_back(unquoteValue(item));
  return out;
}

// An operator added here also needs a branch or a sqlOp entry in Builder::condition, where at()
// throws for an operator it does not hold.
const std::set<std::string> &operators() {
  static const std::set<std::string> ops{"eq", "neq", "gt", "gte", "lt", "lte", "in", "is"};
  return ops;
}

Condition leaf(const std::string &column, const std::string &op, const std::string &value, bool inLogic,
               const std::string &input) {
  // Column names in filters have to be bare identifiers, although they are also quoted when the
  // SQL is written.
  if (!validIdent(column)) parseError("filter", input, "not a column name: " + clip(column));
  if (!operators().count(op)) parseError("filter", input, "unknown operator: " + clip(op));
  Condition c;
  c.column = column;
  c.op = op;
  if (op == "in") {
    c.values = parseInList(value, input);
  } else if (op == "is") {
    // The word is stored in lower case and is one of five, which Builder::condition relies on:
    // what is not one of the first four becomes IS UNKNOWN there.
    std::string v = value;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (v != "null" && v != "not_null" && v != "true" && v != "false" && v != "unknown")
      parseError("filter", input, "is takes null, not_null, true, false or unknown");
    c.values = {v};
  } else {
    // Inside a logic tree quotes protect commas and parentheses, so they are removed. A plain
    // filter has the whole parameter as its value, and quotes there are part of the data.
    c.values = {inLogic ? unquoteValue(value) : value};
  }
  return c;
}

// Parses one parenthesised group and calls itself for groups inside it. `input` is the complete
// parameter and is passed along just for error messages.
Condition parseLogicAt(bool isOr, const std::string &text, const std::string &input, int depth) {
  if (depth > kMaxDepth) parseError("logic tree", input, "nested too deeply");
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    parseError("logic tree", input, "expected a list in parentheses");
  Condition c;
  c.kind = isOr ? Condition::Or : Condition::And;
  for (auto &item : splitTopLevel(text.substr(1, text.size() - 2), "logic tree", input)) {
    // Cutting off the word but not the parenthesis leaves the form this function expects:
    // and(a.eq.1,b.eq.2) goes down as (a.eq.1,b.eq.2).
    if (item.rfind("and(", 0) == 0) c.children.push_back(parseLogicAt(false, item.substr(3), input, depth + 1));
    else if (item.rfind("or(", 0) == 0) c.children.push_back(parseLogicAt(true, item.substr(2), input, depth + 1));
    else {
      // The first two dots divide the item, so the value may contain more of them: price.gte.1.5
      // gives price, gte and 1.5. An empty item has no dots and is refused here, which also rules
      // out an empty group.
      size_t d1 = item.find('.');
      size_t d2 = d1 == std::string::npos ? d1 : item.find('.', d1 + 1);
      if (d2 == std::string::npos) parseError("logic tree", input, "expected column.operator.value");
      c.children.push_back(leaf(item.substr(0, d1), item.substr(d1 + 1, d2 - d1 - 1), item.substr(d2 + 1), true, input));
    }
  }
  return c;
}

// A recursive-descent parser with one cursor, pos, shared by its methods. An item is * or
// [alias:]name[!hint][(items)]. The text is held by reference, so it must outlive the parser.
struct SelectParser {
  const std::string &s;
  size_t pos = 0;

  [[noreturn]] void fail(const std::string &why) { parseError("select parameter", s, why); }

  std::string name() {
    std::string out;
    if (pos < s.size() && s[pos] == '"') {
      // A quoted name has no escapes and ends at the next quote. It may hold other characters than
      // a bare one; whether such a name exists is settled against the catalogue later.
      size_t end = s.find('"', pos + 1);
      if (end == std::string::npos) fail("unterminated quoted name");
      out = s.substr(pos + 1, end - pos - 1);
      pos = end + 1;
    } else {
      while (pos < s.size() && identChar(s[pos])) out += s[pos++];
    }
    if (out.empty()) fail(pos < s.size() ? std::string("unexpected \"") + s[pos] + "\"" : "unexpected end of input");
    if (out.size() > kMaxIdentifier) fail("name too long");
    return out;
  }

  std::vector<SelectItem> items(int depth) {
    if (depth > kMaxDepth) fail("embedding nested too deeply");
    std::vector<SelectItem> out;
    while (true) {
      out.push_back(item(depth));
      // Without a comma the list ends and the cursor stays where it is. The caller decides whether
      // a closing parenthesis or the end of the text belongs there.
      if (pos < s.size() && s[pos] == ',') { ++pos; continue; }
      return out;
    }
  }

  SelectItem item(int depth) {
    SelectItem it;
    if (pos < s.size() && s[pos] == '*') {
      ++pos;
      it.star = true;
      return it;
    }
    it.name = name();
    // The name just read turns out to be the alias when a colon follows: owner:user_id(name)
    // embeds user_id under the key owner. The double colon is tested first, or a cast would be
    // read as an alias.
    if (pos < s.size() && s[pos] == ':') {
      if (pos + 1 < s.size() && s[pos + 1] == ':') fail("casts are not supported");
      ++pos;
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
      // Empty parentheses mean the same as (*).
      if (pos < s.size() && s[pos] == ')') {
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
    // Catches leftovers such as a space after a name here, where the message can point at the
    // character.
    if (pos < s.size() && s[pos] != ',' && s[pos] != ')')
      fail(std::string("unexpected \"") + s[pos] + "\"");
    return it;
  }
};

long long parseCount(const std::string &key, const std::string &v) {
  // Fifteen digits fit easily into a long long, so stoll cannot overflow. Signs, spaces and empty
  // text are refused.
  if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    parseError(key + " parameter", v, "expected a non-negative integer");
  return std::stoll(v);
}

// The pieces of text between separators (one piece for text without any).
std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    // A trailing separator yields an empty last piece: "a," gives "a" and "". The parsers of
    // identifier lists then refuse that piece.
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// --- catalogue -----------------------------------------------------------------

const Column *Table::column(const std::string &n) const {
  // Names are compared exactly, including case. The pointer refers into the columns vector and is
  // valid as long as the table is left unchanged.
  for (auto &c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

const Table *Catalogue::table(const std::string &n) const {
  auto it = tables.find(n);
  return it == tables.end() ? nullptr : &it->second;
}

// loadCatalogue reads these fields by position. The left joins keep columns that have no default
// and tables without a primary key.
const char *const kColumnsSql = R"SQL(
select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attgenerated::text,
       pg_get_expr(d.adbin, d.adrelid), coalesce(a.attnum = any(p.conkey), false)::text
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum
left join pg_constraint p on p.conrelid = c.oid and p.contype = 'p'
where n.nspname = 'public' and c.relkind in ('r', 'p', 'v')
order by c.relname, a.attnum)SQL";

// The length condition makes conkey[1] and confkey[1] the whole key; foreign keys over several
// columns are left out and cannot be embedded.
const char *const kKeysSql = R"SQL(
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
const char *const kFunctionsSql = R"SQL(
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

Catalogue loadCatalogue(const Rows &columns, const Rows &keys, const Rows &functions) {
  Catalogue cat;
  for (auto &r : columns.values) {
    // The first column row of a table creates its entry, and the following rows find it again.
    Table &t = cat.tables[*r[0]];
    t.name = *r[0];
    Column c;
    c.name = *r[1];
    c.type = r[2].value_or("");
    // PostgreSQL stores an empty string for a column that is not generated. The expression of a
    // generated column is not kept as a default, since buildStatement would otherwise write it
    // into an insert.
    c.generated = r[3].has_value() && !r[3]->empty();
    if (!c.generated) c.defaultExpr = r[4];
    if (r[5] && *r[5] == "true") t.primaryKey.push_back(c.name);
    t.columns.push_back(std::move(c));
  }
  for (auto &r : keys.values) {
    auto it = cat.tables.find(*r[1]);
    // A key whose table gave no column rows is skipped rather than creating a table without
    // columns.
    if (it == cat.tables.end()) continue;
    it->second.foreignKeys.push_back(ForeignKey{*r[0], *r[2], *r[3], *r[4]});
  }
  for (auto &r : functions.values) {
    Function f;
    f.name = *r[0];
    f.returnsSet = r[1] && *r[1] == "true";
    f.returnType = r[2].value_or("");
    json args = json::parse(r[4].value_or("[]"));
    bool named = true;
    for (auto &a : args) {
      if (!a["name"].is_string() || a["name"].get<std::string>().empty()) named = false;
      else f.args.push_back({a["name"].get<std::string>(), a["type"].get<std::string>(), false});
    }
    // Arguments are passed by name: a function with an unnamed one cannot be called.
    if (!named) continue;
    // The count refers to the last arguments: with four arguments and two defaults, indexes 2 and
    // 3 are marked.
    size_t defaults = r[3] ? std::stoul(*r[3]) : 0;
    for (size_t i = f.args.size() - std::min(defaults, f.args.size()); i < f.args.size(); ++i) f.args[i].hasDefault = true;
    cat.functions.emplace(f.name, std::move(f));
  }
  return cat;
}

// --- parsers -------------------------------------------------------------------

std::vector<SelectItem> parseSelect(const std::string &text) {
  if (text.empty()) {
    SelectItem star;
    star.star = true;
    return {star};
  }
  SelectParser p{text};
  auto items = p.items(0);
  // items() also stops at a closing parenthesis, so an unmatched one at the top level shows up as
  // text left over.
  if (p.pos != text.size()) p.fail(std::string("unexpected \"") + text[p.pos] + "\"");
  return items;
}

Condition parseFilter(const std::string &column, const std::string &text) {
  // Only the first dot divides, so gte.1.5 is the operator gte with the value 1.5.
  size_t dot = text.find('.');
  if (dot == std::string::npos) parseError("filter", column + "=" + text, "expected operator.value");
  std::string op = text.substr(0, dot);
  if (op == "not") parseError("filter", column + "=" + text, "negated filters are not supported");
  return leaf(column, op, text.substr(dot + 1), false, column + "=" + text);
}

Condition parseLogic(bool isOr, const std::string &text) {
  // The or= or and= prefix serves the error text; parsing works on the bare list.
  return parseLogicAt(isOr, text, std::string(isOr ? "or=" : "and=") + text, 0);
}

std::vector<OrderTerm> parseOrder(const std::string &text) {
  std::vector<OrderTerm> out;
  for (auto &term : split(text, ',')) {
    auto parts = split(term, '.');
    OrderTerm t;
    t.column = parts[0];
    if (!validIdent(t.column)) parseError("order parameter", text, "not a column name: " + clip(t.column));
    // Direction and null placement are both optional but must come in this order, as in
    // name.desc.nullslast. i moves past a part when it is recognised, so a part left at the end is
    // an error. nullsFirst stays unset unless named, which leaves the placement to the database.
    size_t i = 1;
    if (i < parts.size() && (parts[i] == "asc" || parts[i] == "desc")) t.desc = parts[i++] == "desc";
    if (i < parts.size() && (parts[i] == "nullsfirst" || parts[i] == "nullslast")) t.nullsFirst = parts[i++] == "nullsfirst";
    if (i != parts.size()) parseError("order parameter", text, "unexpected \"" + clip(parts[i]) + "\"");
    out.push_back(t);
  }
  return out;
}

// A later preference overrides an earlier one of the same kind, also across repeated headers.
// Items that are not recognised are skipped without an error.
Prefer parsePrefer(const std::vector<std::string> &headerValues) {
  Prefer p;
  for (auto &h : headerValues) {
    for (auto &piece : split(h, ',')) {
      std::string item = trim(piece);
      if (item == "return=representation") p.representation = true;
      else if (item == "return=minimal" || item == "return=headers-only") p.representation = false;
      else if (item.rfind("count=", 0) == 0) p.countExact = true; // planned and estimated are counted exactly
      else if (item == "missing=default") p.missingDefault = true;
      else if (item == "missing=null") p.missingDefault = false;
      else if (item == "resolution=merge-duplicates") p.resolution = Prefer::Merge;
      else if (item == "resolution=ignore-duplicates") p.resolution = Prefer::Ignore;
    }
  }
  return p;
}

std::vector<std::string> parseColumnList(const std::string &text) {
  std::vector<std::string> out;
  for (auto c : split(text, ',')) {
    // The quotes are dropped, but what was inside must still be a bare identifier.
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    if (!validIdent(c)) parseError("columns parameter", text, "not a column name: " + clip(c));
    out.push_back(c);
  }
  return out;
}

// Repeated order terms are appended and repeated filters are combined with AND, while for select,
// limit, offset and the column lists the last one wins.
Query parseQuery(const std::vector<std::pair<std::string, std::string>> &params) {
  Query q;
  bool haveSelect = false;
  for (auto &[key, value] : params) {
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
      // A key that is not reserved is a column name. A column called limit can therefore not be
      // filtered this way, but and=(limit.eq.1) reaches it.
      q.filters.push_back(parseFilter(key, value));
    }
  }
  if (!haveSelect) q.select = parseSelect("");
  return q;
}

std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string &target) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t q = target.find('?');
  if (q == std::string::npos) return out;
  auto decode = [](const std::string &s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      // A plus sign means a space, so a literal one, as in a time zone offset, has to arrive as
      // %2B.
      if (c == '+') r += ' ';
      else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        // Two hex digits make one byte: %41 becomes A. A percent sign without two digits after it
        // is copied unchanged.
        r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else r += c;
    }
    return r;
  };
  std::string query = target.substr(q + 1);
  size_t hash = query.find('#');
  if (hash != std::string::npos) query.resize(hash);
  // Splitting comes before decoding, so %26 and %3D inside a value do not act as separators.
  for (auto &part : split(query, '&')) {
    if (part.empty()) continue;
    size_t eq = part.find('=');
    if (eq == std::string::npos) out.emplace_back(decode(part), "");
    else out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
  }
  return out;
}

// --- SQL -----------------------------------------------------------------------

namespace {

// Encloses text in the quote character, doubling it inside.
std::string enclose(const std::string &text, char quote) {
  // Doubling keeps the quote character from ending the text early: O'Brien becomes 'O''Brien' as a
  // literal.
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

}  // namespace

std::string quoteIdent(const std::string &name) { return enclose(name, '"'); }

std::string quoteLiteral(const std::string &text) { return enclose(text, '\''); }

// Returns the placeholder for the value just added, counted from 1: the first call gives $1.
// Placeholders may be used in another order than they were made, because they are numbered.
std::string Statement::param(std::string value) {
  params.emplace_back(std::move(value));
  return "$" + std::to_string(params.size());
}

namespace {

// Types whose text form is turned into JSON here; any other type is
// converted by the database (to_json) and passed through.
OutKind kindOf(const std::string &type) {
  static const std::map<std::string, OutKind> kinds{
      {"uuid", OutKind::String},          {"text", OutKind::String},
      {"date", OutKind::String},          {"numeric", OutKind::Number},
      {"integer", OutKind::Number},       {"bigint", OutKind::Number},
      {"smallint", OutKind::Number},      {"boolean", OutKind::Bool},
      {"json", OutKind::Raw},             {"jsonb", OutKind::Raw},
      {"timestamp with time zone", OutKind::Timestamp}};
  // The match is on the complete type text, so numeric is a Number here while numeric(10,2) is Raw
  // and gets converted with to_json.
  auto it = kinds.find(type);
  return it == kinds.end() ? OutKind::Raw : it->second;
}

// Writes the SQL fragments for one Statement. Parameters are appended to st as a side effect, so
// rendering the same filter twice would add its values twice.
struct Builder {
  const Catalogue &cat;
  Statement &st;
  int aliases = 1; // t0 is the statement's own table

  std::string col(const Table &t, const std::string &alias, const std::string &name) {
    if (!t.column(name)) unknownColumn(t, name);
    return alias + "." + quoteIdent(name);
  }

  const ForeignKey &embedKey(const Table &t, const SelectItem &item, const Table *&target) {
    const ForeignKey *found = nullptr;
    int matches = 0;
    target = cat.table(item.name);
    if (target) {
      // Foreign keys are followed from t towards the table they refer to. Without a hint, two keys
      // to the same table make the embed ambiguous, and the error below names one column to
      // choose.
      for (auto &fk : t.foreignKeys) {
        if (fk.refTable != target->name) continue;
        if (!item.hint.empty() && fk.column != item.hint && fk.name != item.hint) continue;
        found = &fk;
        ++matches;
      }
    } else if (item.hint.empty()) {
      for (auto &fk : t.foreignKeys)
        if (fk.column == item.name) {
          found = &fk;
          // Set rather than incremented, so a column that carries several foreign keys is not
          // reported as ambiguous.
          matches = 1;
          target = cat.table(fk.refTable);
        }
    }
    if (matches > 1)
      throw HttpError(300, json{{"code", "PGRST201"},
                                {"message", "Could not embed because more than one relationship was found for '" +
                                                t.name + "' and '" + item.name + "'"},
                                {"details", nullptr},
                                {"hint", "Try changing '" + item.name +
                                             "' to one of the foreign key columns, for example '" + item.name +
                                             "!" + found->column + "'"}});
    if (!found || !target)
      throw HttpError(400, json{{"code", "PGRST200"},
                                {"message", "Could not find a relationship between '" + t.name + "' and '" +
                                                clip(item.name) + "' in the schema cache"},
                                {"details", nullptr},
                                {"hint", nullptr}});
    return *found;
  }

  // The SQL select list; at the top level (out given) also the result
  // columns. Embeds become one JSON object each (or NULL).
  std::string selectList(const Table &t, const std::vector<SelectItem> &items, const std::string &alias,
                         std::vector<OutColumn> *out) {
    std::vector<std::string> parts;
    auto column = [&](const Column &c, const std::string &key) {
      std::string ref = alias + "." + quoteIdent(c.name);
      OutKind kind = kindOf(c.type);
      if (out) {
        out->push_back({key, kind});
        // Other Raw types have a text form that is not JSON, so the database converts them. Inside
        // an embed this is not needed, since row_to_json converts the complete row.
        if (kind == OutKind::Raw && c.type != "json" && c.type != "jsonb") ref = "to_json(" + ref + ")";
      }
      // The result key is taken from `out` by position, so a missing alias on a to_json column
      // does no harm. Within an embed row_to_json uses the SQL names, and there the alias does
      // decide the key.
      parts.push_back(ref + (key == c.name ? "" : " AS " + quoteIdent(key)));
    };
    for (auto &item : items) {
      if (item.star) {
        for (auto &c : t.columns) column(c, c.name);
      } else if (!item.embed) {
        const Column *c = t.column(item.name);
        if (!c) unknownColumn(t, item.name);
        column(*c, item.alias.empty() ? item.name : item.alias);
      } else {
        const Table *target = nullptr;
        const ForeignKey &fk = embedKey(t, item, target);
        // The number is taken before the recursion, so nested embeds get aliases of their own: t1
        // with the record e1, then t2 with e2.
        std::string inner = "t" + std::to_string(aliases++);
        std::string rec = "e" + inner.substr(1);
        std::string list = selectList(*target, item.children, inner, nullptr);
        std::string key = item.alias.empty() ? item.name : item.alias;
        if (out) out->push_back({key, OutKind::Raw});
        // For an embed author over author_id this gives (SELECT row_to_json(e1) FROM (SELECT ...
        // FROM public."author" AS t1 WHERE t1."id" = t0."author_id") e1) AS "author". A foreign
        // key refers to unique columns, so the subquery yields at most one row; without a match
        // the value is NULL.
        parts.push_back("(SELECT row_to_json(" + rec + ") FROM (SELECT " + list + " FROM public." +
                        quoteIdent(target->name) + " AS " + inner + " WHERE " + inner + "." +
                        quoteIdent(fk.refColumn) + " = " + alias + "." + quoteIdent(fk.column) + ") " + rec +
                        ") AS " + quoteIdent(key));
      }
    }
    std::string sql;
    for (size_t i = 0; i < parts.size(); ++i) sql += (i ? ", " : "") + parts[i];
    return sql;
  }

  std::string condition(const Table &t, const Condition &c, const std::string &alias) {
    if (c.kind != Condition::Leaf) {
      // The neutral results of the two operators: an empty AND holds, an empty OR does not.
      if (c.children.empty()) return c.kind == Condition::And ? "true" : "false";
      std::string out = "(";
      for (size_t i = 0; i < c.children.size(); ++i)
        out += (i ? (c.kind == Condition::And ? " AND " : " OR ") : "") + condition(t, c.children[i], alias);
      return out + ")";
    }
    std::string lhs = col(t, alias, c.column);
    if (c.op == "in") {
      // SQL has no empty IN list, so the result is written out directly.
      if (c.values.empty()) return "false";
      std::string out = lhs + " IN (";
      for (size_t i = 0; i < c.values.size(); ++i) out += (i ? ", " : "") + st.param(c.values[i]);
      return out + ")";
    }
    if (c.op == "is") {
      const std::string &v = c.values[0];
      if (v == "null") return lhs + " IS NULL";
      if (v == "not_null") return lhs + " IS NOT NULL";
      if (v == "true") return lhs + " IS TRUE";
      if (v == "false") return lhs + " IS FALSE";
      return lhs + " IS UNKNOWN";
    }
    static const std::map<std::string, std::string> sqlOp{{"eq", "="}, {"neq", "<>"}, {"gt", ">"},
                                                          {"gte", ">="}, {"lt", "<"},  {"lte", "<="}};
    return lhs + " " + sqlOp.at(c.op) + " " + st.param(c.values[0]);
  }

  std::string where(const Table &t, const std::vector<Condition> &filters) {
    // Callers put the result straight after WHERE, so there has to be a condition even without
    // filters.
    if (filters.empty()) return "true";
    std::string out;
    for (size_t i = 0; i < filters.size(); ++i) out += (i ? " AND " : "") + condition(t, filters[i], "t0");
    return out;
  }

  // The text begins with a space, or is empty, so it can be appended directly to a WHERE clause.
  std::string orderBy(const Table &t, const std::vector<OrderTerm> &order) {
    if (order.empty()) return "";
    std::string out = " ORDER BY ";
    for (size_t i = 0; i < order.size(); ++i) {
      auto &o = order[i];
      out += (i ? ", " : "") + col(t, "t0", o.column) + (o.desc ? " DESC" : " ASC");
      if (o.nullsFirst) out += *o.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
    }
    return out;
  }
};

std::string joinIdents(const std::vector<std::string> &names, const std::string &prefix = "") {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + prefix + quoteIdent(names[i]);
  return out;
}

}  // namespace

// Determines the columns a write sets. Without an explicit list, the rows must have equal key
// sets, because one INSERT has one column list: [{"a":1,"b":2},{"a":3}] is refused. With
// columns=a,b the same body is accepted.
std::vector<std::string> bodyColumns(const json &body, const std::optional<std::vector<std::string>> &columns) {
  auto invalid = [](const std::string &msg) {
    return HttpError(400, json{{"code", "PGRST102"}, {"message", msg}, {"details", nullptr}, {"hint", nullptr}});
  };
  if (!body.is_object() && !body.is_array()) throw invalid("Empty or invalid json");
  if (body.is_array())
    for (auto &row : body)
      if (!row.is_object()) throw invalid("Empty or invalid json");
  if (columns) return *columns;
  // An empty array has to be handled here, since body[0] below needs a first row.
  if (body.is_object() || body.empty()) {
    std::vector<std::string> keys;
    if (body.is_object())
      for (auto &[k, v] : body.items()) keys.push_back(k);
    return keys;
  }
  std::set<std::string> first;
  for (auto &[k, v] : body[0].items()) first.insert(k);
  for (auto &row : body) {
    std::set<std::string> keys;
    for (auto &[k, v] : row.items()) keys.insert(k);
    if (keys != first) throw invalid("All object keys must match");
  }
  return {first.begin(), first.end()};
}

Statement buildStatement(const Catalogue &cat, const Plan &plan) {
  Statement st;
  Builder b{cat, st};
  const Table &t = *plan.table;
  const Query &q = plan.query;
  std::string table = "public." + quoteIdent(t.name);

  if (plan.method == Method::Read) {
    std::string list = b.selectList(t, q.select, "t0", &st.out);
    // Rendered once and used in both statements, so the row query and the count share the same
    // placeholders and one parameter list. The select list and the order add no parameters.
    std::string w = b.where(t, q.filters);
    std::string order = b.orderBy(t, q.order);
    long long limit = -1;
    if (q.limit) limit = *q.limit;
    // The server's cap applies to a missing limit as well: with maxRows 1000, none and 5000 become
    // 1000, and 50 stays 50.
    if (plan.maxRows > 0 && (limit < 0 || limit > plan.maxRows)) limit = plan.maxRows;
    st.sql = "SELECT " + list + " FROM " + table + " AS t0 WHERE " + w + order +
             (limit >= 0 ? " LIMIT " + std::to_string(limit) : "") +
             (q.offset ? " OFFSET " + std::to_string(*q.offset) : "");
    // Leaves out LIMIT and OFFSET, so the count covers the matching rows beyond the page that is
    // returned.
    if (plan.prefer.countExact) st.countSql = "SELECT count(*) FROM " + table + " AS t0 WHERE " + w;
    return st;
  }

  // The insert branch dereferences t.column(name) without a test and depends on this check.
  for (auto &c : plan.bodyColumns)
    if (!t.column(c)) unknownBodyColumn(t, c);

  std::string mutation;
  if (plan.method == Method::Insert) {
    // The body travels as one JSON parameter however many rows it holds.
    std::string body = st.param(plan.body);
    std::vector<std::string> values;
    for (auto &name : plan.bodyColumns) {
      const Column &c = *t.column(name);
      std::string v = "_r." + quoteIdent(name);
      // The ? operator tests whether the row has the key. A row with "a": null keeps its null,
      // while a row without "a" gets the default expression.
      if (plan.prefer.missingDefault && c.defaultExpr)
        v = "CASE WHEN _b._j ? " + quoteLiteral(name) + " THEN " + v + " ELSE (" + *c.defaultExpr + ") END";
      values.push_back(v);
    }
    std::string conflict;
    if (plan.prefer.resolution != Prefer::None) {
      std::vector<std::string> target = q.onConflict ? *q.onConflict : t.primaryKey;
      for (auto &c : target)
        if (!t.column(c)) unknownColumn(t, c);
      conflict = " ON CONFLICT (" + joinIdents(target) + ")";
      // Without body columns DO UPDATE SET would have nothing to assign, so a merge also becomes
      // DO NOTHING.
      if (plan.prefer.resolution == Prefer::Ignore || plan.bodyColumns.empty()) {
        conflict += " DO NOTHING";
      } else {
        conflict += " DO UPDATE SET ";
        for (size_t i = 0; i < plan.bodyColumns.size(); ++i)
          conflict += (i ? ", " : "") + quoteIdent(plan.bodyColumns[i]) + " = EXCLUDED." + quoteIdent(plan.bodyColumns[i]);
      }
    }
    std::string valueList;
    for (size_t i = 0; i < values.size(); ++i) valueList += (i ? ", " : "") + values[i];
    // _b holds the array elements with their position, jsonb_populate_record turns an element into
    // a row with the table's column types, and the ordering inserts rows in body order. The
    // inserted rows come out as m, the name the final SELECT reads from.
    mutation = "_b AS (SELECT _e.value AS _j, _e.ordinality AS _o FROM jsonb_array_elements(" + body +
               "::jsonb) WITH ORDINALITY AS _e), m AS (INSERT INTO " + table + " AS t0 " +
               (plan.bodyColumns.empty() ? "" : "(" + joinIdents(plan.bodyColumns) + ") ") + "SELECT " + valueList +
               " FROM _b CROSS JOIN LATERAL jsonb_populate_record(NULL::" + table + ", _b._j) AS _r ORDER BY _b._o" +
               conflict + " RETURNING t0.*)";
  } else if (plan.method == Method::Update) {
    if (q.limit || q.offset) parseError("limit parameter", "", "limit and offset are not supported on updates");
    // Nothing to set means nothing to change. m still exists with the table's columns but no rows,
    // so the final SELECT works unchanged, and the body is not added as a parameter that the SQL
    // would not use.
    if (plan.bodyColumns.empty()) {
      mutation = "m AS (SELECT t0.* FROM " + table + " AS t0 WHERE false)";
    } else {
      std::string body = st.param(plan.body);
      std::string sets;
      for (size_t i = 0; i < plan.bodyColumns.size(); ++i)
        sets += (i ? ", " : "") + quoteIdent(plan.bodyColumns[i]) + " = _r." + quoteIdent(plan.bodyColumns[i]);
      // Filters come after the body, which is $1, so their values start at $2. Their columns carry
      // the alias t0, which keeps them apart from the columns of the same name in _r.
      std::string w = b.where(t, q.filters);
      mutation = "m AS (UPDATE " + table + " AS t0 SET " + sets + " FROM jsonb_populate_record(NULL::" + table +
                 ", " + body + "::jsonb) AS _r WHERE " + w + " RETURNING t0.*)";
    }
  } else {
    if (q.limit || q.offset) parseError("limit parameter", "", "limit and offset are not supported on deletes");
    std::string w = b.where(t, q.filters);
    mutation = "m AS (DELETE FROM " + table + " AS t0 WHERE " + w + " RETURNING t0.*)";
  }

  if (plan.prefer.representation) {
    // Giving m the alias t0 lets selectList serve writes and reads alike.
    st.sql = "WITH " + mutation + " SELECT " + b.selectList(t, q.select, "t0", &st.out) + " FROM m AS t0";
  } else {
    // The caller gets one row holding the number of affected rows; `minimal` tells it to read a
    // count instead of output columns.
    st.sql = "WITH " + mutation + " SELECT count(*) FROM m";
    st.minimal = true;
  }
  return st;
}

namespace {

// Appends s as a JSON string. The database's text is valid UTF-8, so only
// quotes, backslashes and control characters need escaping.
void appendString(std::string &json, const char *p, size_t n) {
  static const char hex[] = "0123456789abcdef";
  json += '"';
  // Stretches that need no escape are copied in one append; `run` marks where the current stretch
  // begins.
  const char *run = p, *end = p + n;
  for (const char *c = p; c < end; ++c) {
    unsigned char ch = static_cast<unsigned char>(*c);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    json.append(run, c);
    run = c + 1;
    switch (ch) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      case '\b': json += "\\b"; break;
      case '\f': json += "\\f"; break;
      default:
        json += "\\u00";
        json += hex[ch >> 4];
        json += hex[ch & 15];
    }
  }
  json.append(run, end);
  json += '"';
}

void appendString(std::string &json, std::string_view s) { appendString(json, s.data(), s.size()); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendValue(std::string &json, OutKind kind, bool isNull, std::string_view s) {
  // Tested before the text is looked at, because a null arrives as an empty view and would
  // otherwise turn into an empty string.
  if (isNull) {
    json += "null";
    return;
  }
  switch (kind) {
    case OutKind::Raw: json += s; return;
    case OutKind::Bool: json += s == "t" ? "true" : "false"; return;
    case OutKind::Number:
      // NaN and infinities are not JSON numbers; they go as text.
      if (!s.empty() && (isDigit(s[0]) || (s[0] == '-' && s.size() > 1 && isDigit(s[1])))) json += s;
      else appendString(json, s);
      return;
    case OutKind::Timestamp:
      // "2026-01-02 03:04:05.6+00" → "2026-01-02T03:04:05.6+00:00"
      if (s.size() > 19 && s[10] == ' ') {
        size_t sign = s.find_last_of("+-");
        // Position 18 is the last digit of the seconds, so the hyphens of the date cannot pass for
        // a sign. An offset of three characters such as +00 gets :00 appended, while +05:30 has
        // six and stays as it is.
        bool shortOffset = sign != std::string_view::npos && sign > 18 && s.size() - sign == 3;
        json += '"';
        json.append(s.substr(0, 10));
        json += 'T';
        json.append(s.substr(11));
        if (shortOffset) json += ":00";
        json += '"';
      } else {
        appendString(json, s);
      }
      return;
    case OutKind::String: appendString(json, s); return;
  }
}

// keys and out must match the result columns by position. The keys come ready with quotes and
// colon from encodedKeys, so they are not escaped again for each row.
void appendRow(std::string &json, const std::vector<std::string> &keys, const std::vector<OutColumn> &out,
               const ResultView &rows, size_t r) {
  json += '{';
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) json += ',';
    json += keys[i];
    auto v = rows.value(r, i);
    appendValue(json, out[i].kind, !v, v.value_or(std::string_view()));
  }
  json += '}';
}

std::vector<std::string> encodedKeys(const std::vector<OutColumn> &out) {
  std::vector<std::string> keys;
  for (auto &c : out) {
    std::string k;
    appendString(k, c.key);
    keys.push_back(k + ":");
  }
  return keys;
}

}  // namespace

std::string rowToJson(const std::vector<OutColumn> &out, const ResultView &rows, size_t row) {
  std::string json;
  appendRow(json, encodedKeys(out), out, rows, row);
  return json;
}

std::string rowsToJson(const std::vector<OutColumn> &out, const ResultView &rows) {
  auto keys = encodedKeys(out);
  size_t n = rows.rows();
  std::string json = "[";
  for (size_t r = 0; r < n; ++r) {
    if (r) json += ',';
    appendRow(json, keys, out, rows, r);
    // The first row serves as the estimate, plus an eighth: 800 bytes so far and 100 rows reserve
    // 90000 bytes. A wrong guess costs a reallocation, not correctness.
    if (r == 0) json.reserve(json.size() * n + json.size() * n / 8); // rows are alike in size
  }
  json += ']';
  return json;
}

// Maps an SQLSTATE to an HTTP status. Single codes have to be tested before their class: 25006
// gives 405 and P0001 gives 400, while the rest of classes 25 and P0 give 500. Codes that match
// nothing, such as 23502, end as 400.
int statusForSqlState(const std::string &s, bool anonymous) {
  auto starts = [&](const char *p) { return s.rfind(p, 0) == 0; };
  // Missing privilege: a caller without an identity gets 401, a known one gets 403.
  if (s == "42501") return anonymous ? 401 : 403;
  if (s == "23503" || s == "23505") return 409;
  if (s == "25006") return 405;
  if (s == "42883" || s == "42P01") return 404;
  if (s == "42P17") return 500;
  if (starts("08") || starts("53")) return 503;
  if (starts("0L") || starts("0P") || starts("28")) return 403;
  if (starts("54")) return 413;
  if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") || starts("3B") ||
      starts("40") || starts("55") || starts("57") || starts("58") || starts("F0") || starts("HV") ||
      starts("XX"))
    return 500;
  if (s == "P0001") return 400;
  if (starts("P0")) return 500;
  return 400;
}

}  // namespace qb::rest
