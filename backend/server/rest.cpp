// Table API routes (/rest/v1/<table>, /rest/v1/rpc/<function>): each request
// passes the stages in order (request, catalogue, plan, SQL, database,
// render) in one transaction under the caller's role, so row policies apply.
// Failures are thrown to the server's exception handler.
#include "rest_plan.h"
#include "rest_render.h"
#include "rest_rpc.h"
#include "rest_sql.h"
#include "server.h"

namespace qb {

namespace {

using rest::Method;

rest::Headers headersOf(const httplib::Request& req, Method method) {
    rest::Headers h;
    h.accept = req.get_header_value("Accept");
    h.contentType = req.get_header_value("Content-Type");
    const char* profile = method == Method::Read ? "Accept-Profile" : "Content-Profile";
    if (req.has_header(profile)) h.profile = req.get_header_value(profile);
    for (size_t i = 0; i < req.get_header_value_count("Prefer"); ++i)
        h.prefer.push_back(req.get_header_value("Prefer", i));
    return h;
}

void send(httplib::Response& res, rest::Reply reply) {
    res.status = reply.status;
    for (auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.contentType.empty()) {
        res.body = std::move(reply.body);  // a large body is not copied
        res.set_header("Content-Type", reply.contentType);
    }
}

// Reads the one row a function call yields.
rest::Outcome outcomeOf(const ResultView& r, size_t columns) {
    rest::Outcome out;
    auto number = [&](size_t col) { return std::stoll(std::string(r.value(0, col).value_or("0"))); };
    if (auto v = r.value(0, 0)) out.json = std::string(*v);
    out.rows = columns > 1 ? number(1) : 1;
    if (columns > 2) out.total = number(2);
    return out;
}

void serve(App& app, rest::CatalogueCache& cache, Method method, const httplib::Request& req, httplib::Response& res) {
    Caller caller = authenticate(app, req);
    rest::Request request = rest::parseRequest(method, req.matches[1], req.target, headersOf(req, method), req.body);
    auto cat = cache.get();
    if (!rest::namesKnown(*cat, request)) cat = cache.refresh(cat);
    rest::Plan plan = rest::planRequest(*cat, request, app.config.maxRows);
    rest::Statement st = rest::buildStatement(plan);

    auto tx = app.db->asCaller(caller);
    // A read changes nothing, so it commits in the same round trip; a write
    // commits only once its result is known to be acceptable (render throws).
    std::vector<std::string> sqls{st.sql};
    if (!st.countSql.empty()) sqls.push_back(st.countSql);
    rest::Outcome out;
    tx->execEach(sqls, st.params, method == Method::Read, [&](size_t i, const ResultView& r) {
        if (i == 1) {
            out.total = std::stoll(std::string(r.value(0, 0).value_or("0")));
        } else if (st.minimal) {
            out.rows = std::stoll(std::string(r.value(0, 0).value_or("0")));
        } else {
            out.rows = static_cast<long long>(r.rows());
            if (!plan.single)
                out.json = rest::rowsToJson(st.out, r);
            else if (out.rows == 1)
                out.json = rest::rowToJson(st.out, r, 0);
        }
    });
    rest::Reply reply = rest::render(plan, std::move(out));
    if (method != Method::Read) tx->commit();
    send(res, std::move(reply));
}

void call(App& app, rest::CatalogueCache& cache, const httplib::Request& req, httplib::Response& res) {
    Caller caller = authenticate(app, req);
    rest::Request request =
        rest::parseRequest(Method::Call, req.matches[1], req.target, headersOf(req, Method::Call), req.body);
    auto cat = cache.get();
    // Arguments that match no overload may be those of a function created or
    // changed since the catalogue was read.
    if (!rest::hasMatch(*cat, request.name, request.args)) cat = cache.refresh(cat);
    rest::Call call = rest::planCall(*cat, request.name, request.args, request.single);

    auto tx = app.db->asCaller(caller);
    rest::Outcome out;
    tx->execEach({call.sql}, call.params, false, [&](size_t, const ResultView& r) {
        if (call.result != rest::CallResult::Void) out = outcomeOf(r, call.result == rest::CallResult::Set ? 2 : 1);
    });
    rest::Reply reply = rest::renderCall(call, std::move(out), request.prefer.countExact);
    tx->commit();
    send(res, std::move(reply));
}

}  // namespace

void registerRestRoutes(httplib::Server& server, App& app) {
    auto cache = std::make_shared<rest::CatalogueCache>([&app] {
        auto tx = app.db->asAdmin();
        Rows columns = tx->exec(rest::kColumnsSql);
        Rows keys = tx->exec(rest::kKeysSql);
        Rows functions = tx->exec(rest::kFunctionsSql);
        tx->commit();
        return rest::loadCatalogue(columns, keys, functions);
    });
    auto route = [&app, cache](Method m) {
        return
            [&app, cache, m](const httplib::Request& req, httplib::Response& res) { serve(app, *cache, m, req, res); };
    };
    const std::string path = R"(/rest/v1/([A-Za-z0-9_]+))";
    server.Get(path, route(Method::Read));
    server.Post(path, route(Method::Insert));
    server.Patch(path, route(Method::Update));
    server.Delete(path, route(Method::Delete));
    server.Post(R"(/rest/v1/rpc/([^/]+))",
                [&app, cache](const httplib::Request& req, httplib::Response& res) { call(app, *cache, req, res); });
}

}  // namespace qb
