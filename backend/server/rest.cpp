// Table API (/rest/v1/<table>): reads, inserts, upserts, updates and deletes,
// each in one transaction under the caller's role so row policies apply.
#include "rest_query.h"
#include "server.h"

#include <iostream>
#include <mutex>

namespace qb {

namespace {

using rest::Method;

class CatalogueCache {
 public:
  std::shared_ptr<const rest::Catalogue> get(App &app) {
    std::lock_guard lock(mutex_);
    if (!cat_) {
      auto tx = app.db->asAdmin();
      Rows columns = tx->exec(rest::kColumnsSql);
      Rows keys = tx->exec(rest::kKeysSql);
      tx->commit();
      cat_ = std::make_shared<const rest::Catalogue>(rest::loadCatalogue(columns, keys));
    }
    return cat_;
  }

 private:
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

void handle(App &app, CatalogueCache &cache, Method method, const httplib::Request &req, httplib::Response &res) {
  Caller caller;
  try {
    caller = authenticate(app, req);
    checkProfile(req, method == Method::Read ? "Accept-Profile" : "Content-Profile");
    auto cat = cache.get(app);
    std::string name = req.matches[1];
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
    bool single = req.get_header_value("Accept").find("application/vnd.pgrst.object+json") != std::string::npos;

    if (method == Method::Insert || method == Method::Update) {
      std::string type = req.get_header_value("Content-Type");
      if (!type.empty() && type.rfind("application/json", 0) != 0)
        throw apiError(415, "PGRST107", "Content-Type not acceptable: " + type.substr(0, 100));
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
}

}  // namespace qb
