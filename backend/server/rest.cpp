// Table API (/rest/v1/<table>): reads, inserts, upserts, updates and deletes,
// each in one transaction under the caller's role so row policies apply.
#include "rest_query.h"
#include "rest_rpc.h"
#include "server.h"

#include <iostream>
#include <mutex>

namespace qb {

namespace {

using rest::Method;

// The catalogue is read once, and again when a request names something it
// lacks (a table, column or function created since): the schema may have
// changed while the server runs.
class CatalogueCache {
 public:
  std::shared_ptr<const rest::Catalogue> get(App &app) {
    std::lock_guard lock(mutex_);
    if (!cat_) load(app);
    return cat_;
  }

  // A catalogue read after `seen` was handed out. Requests that find `seen`
  // stale at the same time share one reload.
  std::shared_ptr<const rest::Catalogue> refresh(App &app, const std::shared_ptr<const rest::Catalogue> &seen) {
    std::lock_guard lock(mutex_);
    if (cat_ == seen) load(app);
    return cat_;
  }

 private:
  void load(App &app) {
    auto tx = app.db->asAdmin();
    Rows columns = tx->exec(rest::kColumnsSql);
    Rows keys = tx->exec(rest::kKeysSql);
    Rows functions = tx->exec(rest::kFunctionsSql);
    tx->commit();
    cat_ = std::make_shared<const rest::Catalogue>(rest::loadCatalogue(columns, keys, functions));
  }

  std::mutex mutex_;
  std::shared_ptr<const rest::Catalogue> cat_;
};

HttpError apiError(int status, const std::string &code, const std::string &message, json details = nullptr,
                   json hint = nullptr) {
  return HttpError(status, json{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}});
}

json orNull(const std::string &s) { return s.empty() ? json(nullptr) : json(s); }

void checkProfile(const httplib::Request &req, const char *header) {
  if (!req.has_header(header)) return;
  std::string p = req.get_header_value(header);
  if (p != "public")
    throw apiError(406, "PGRST106", "Invalid schema: " + p.substr(0, 100), nullptr,
                   "Only the following schemas are exposed: public");
}

// Runs a table API handler, answering its failures in the table API's error
// shape.
template <class F>
void guarded(httplib::Response &res, F &&handler) {
  Caller caller;
  try {
    handler(caller);
  } catch (const HttpError &e) {
    sendError(res, e);
  } catch (const PgError &e) {
    int status = rest::statusForSqlState(e.sqlstate, caller.role == "anon");
    if (status >= 500) std::cerr << "table API: database error " << e.sqlstate << ": " << e.what() << std::endl;
    sendError(res, HttpError(status, json{{"code", e.sqlstate},
                                          {"message", e.what()},
                                          {"details", orNull(e.detail)},
                                          {"hint", orNull(e.hint)}}));
  }
}

void checkJsonBody(const httplib::Request &req) {
  std::string type = req.get_header_value("Content-Type");
  if (!type.empty() && type.rfind("application/json", 0) != 0)
    throw apiError(415, "PGRST107", "Content-Type not acceptable: " + type.substr(0, 100));
}

bool wantsObject(const httplib::Request &req) {
  return req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

void handle(App &app, CatalogueCache &cache, Method method, const httplib::Request &req, httplib::Response &res) {
  guarded(res, [&](Caller &caller) {
    caller = authenticate(app, req);
    checkProfile(req, method == Method::Read ? "Accept-Profile" : "Content-Profile");
    auto cat = cache.get(app);
    std::string name = req.matches[1];
    if (!cat->table(name)) cat = cache.refresh(app, cat);
    const rest::Table *table = cat->table(name);
    if (!table)
      throw apiError(404, "PGRST205", "Could not find the table 'public." + name.substr(0, 100) + "' in the schema cache");

    auto params = rest::parseQueryString(req.target);
    rest::Plan plan;
    plan.method = method;
    plan.table = table;
    plan.query = rest::parseQuery(params);
    plan.maxRows = app.config.maxRows;
    std::vector<std::string> prefer;
    for (size_t i = 0; i < req.get_header_value_count("Prefer"); ++i) prefer.push_back(req.get_header_value("Prefer", i));
    plan.prefer = rest::parsePrefer(prefer);
    bool single = wantsObject(req);

    if (method == Method::Insert || method == Method::Update) {
      checkJsonBody(req);
      json body = json::parse(req.body, nullptr, false);
      if (body.is_discarded()) throw apiError(400, "PGRST102", "Empty or invalid json");
      if (method == Method::Update && !body.is_object())
        throw apiError(400, "PGRST102", "Empty or invalid json", "An update takes one JSON object");
      plan.bodyColumns = rest::bodyColumns(body, plan.query.columns);
      plan.body = body.is_array() ? req.body : "[" + req.body + "]";
      if (method == Method::Update) plan.body = req.body;
    }

    rest::Statement st = rest::buildStatement(*cat, plan);
    auto tx = app.db->asCaller(caller);
    // A read changes nothing, so it commits in the same round trip; a write
    // commits only once its result is known to be acceptable.
    std::vector<std::string> sqls{st.sql};
    if (!st.countSql.empty()) sqls.push_back(st.countSql);
    long long n = 0;
    std::optional<long long> total;
    std::string body;
    tx->execEach(sqls, st.params, method == Method::Read, [&](size_t i, const ResultView &result) {
      if (i == 1) {
        total = std::stoll(std::string(result.value(0, 0).value_or("0")));
      } else if (st.minimal) {
        n = std::stoll(std::string(result.value(0, 0).value_or("0")));
      } else {
        n = static_cast<long long>(result.rows());
        if (!single) body = rest::rowsToJson(st.out, result);
        else if (n == 1) body = rest::rowToJson(st.out, result, 0);
      }
    });
    if (method != Method::Read && plan.prefer.countExact) total = n;

    if (single && n != 1) {
      // The transaction is rolled back: a write that did not yield exactly
      // one row changes nothing.
      throw apiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                     "The result contains " + std::to_string(n) + " rows");
    }
    if (method != Method::Read) tx->commit();

    std::string contentType = single ? "application/vnd.pgrst.object+json; charset=utf-8"
                                     : "application/json; charset=utf-8";

    if (method == Method::Read) {
      long long offset = plan.query.offset.value_or(0);
      std::string range = n > 0 ? std::to_string(offset) + "-" + std::to_string(offset + n - 1) : "*";
      res.set_header("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
      bool partial = total && (offset > 0 || offset + n < *total) && n > 0;
      res.status = partial ? 206 : 200;
      res.body = std::move(body); // a large body is not copied
      res.set_header("Content-Type", contentType);
      return;
    }
    res.set_header("Content-Range", "*/" + (total ? std::to_string(*total) : std::string("*")));
    if (plan.prefer.representation) {
      res.status = method == Method::Insert ? 201 : 200;
      res.body = std::move(body);
      res.set_header("Content-Type", contentType);
    } else {
      res.status = method == Method::Insert ? 201 : 204;
    }
  });
}

// POST /rest/v1/rpc/<name>: one function of the app's schema, called with the
// JSON object's members as named arguments, in one transaction under the
// caller's role.
void call(App &app, CatalogueCache &cache, const httplib::Request &req, httplib::Response &res) {
  guarded(res, [&](Caller &caller) {
    caller = authenticate(app, req);
    checkProfile(req, "Content-Profile");
    checkJsonBody(req);
    for (auto &[key, value] : rest::parseQueryString(req.target))
      if (key != "select" || value != "*")
        throw apiError(400, "PGRST100", "Query parameters are not supported on function calls",
                       "Filter the result in the function itself");
    json args = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (args.is_discarded()) throw apiError(400, "PGRST102", "Empty or invalid json");

    std::string name = req.matches[1];
    auto cat = cache.get(app);
    // Arguments that match no overload may be those of a function created
    // or changed since the catalogue was read.
    if (!rest::hasMatch(*cat, name, args)) cat = cache.refresh(app, cat);
    rest::Call call = rest::planCall(*cat, name, args);

    std::vector<std::string> prefer;
    for (size_t i = 0; i < req.get_header_value_count("Prefer"); ++i) prefer.push_back(req.get_header_value("Prefer", i));
    bool count = rest::parsePrefer(prefer).countExact;
    bool single = wantsObject(req);

    auto tx = app.db->asCaller(caller);
    std::string body;
    long long n = 0;
    tx->execEach({call.sql}, call.params, false, [&](size_t, const ResultView &r) {
      if (call.result == rest::CallResult::Void) return;
      body = std::string(r.value(0, 0).value_or("null"));
      if (call.result == rest::CallResult::Set) n = std::stoll(std::string(r.value(0, 1).value_or("0")));
    });
    if (single && call.result == rest::CallResult::Set) {
      // Rolled back: a call that did not yield exactly one row changes nothing.
      if (n != 1)
        throw apiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                       "The result contains " + std::to_string(n) + " rows");
      body = json::parse(body)[0].dump();
    }
    tx->commit();

    if (call.result == rest::CallResult::Void) {
      res.status = 204;
      return;
    }
    if (call.result == rest::CallResult::Set && count)
      res.set_header("Content-Range", (n > 0 ? "0-" + std::to_string(n - 1) : std::string("*")) + "/" + std::to_string(n));
    res.status = 200;
    res.body = std::move(body);
    res.set_header("Content-Type", single ? "application/vnd.pgrst.object+json; charset=utf-8"
                                          : "application/json; charset=utf-8");
  });
}

}  // namespace

void registerRestRoutes(httplib::Server &server, App &app) {
  auto cache = std::make_shared<CatalogueCache>();
  auto route = [&app, cache](Method m) {
    return [&app, cache, m](const httplib::Request &req, httplib::Response &res) { handle(app, *cache, m, req, res); };
  };
  const std::string path = R"(/rest/v1/([A-Za-z0-9_]+))";
  server.Get(path, route(Method::Read));
  server.Post(path, route(Method::Insert));
  server.Patch(path, route(Method::Update));
  server.Delete(path, route(Method::Delete));
  server.Post(R"(/rest/v1/rpc/([^/]+))",
              [&app, cache](const httplib::Request &req, httplib::Response &res) { call(app, *cache, req, res); });
}

}  // namespace qb
