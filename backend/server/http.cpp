// Handlers shared by every route: CORS and JSON error bodies.
#include "errors.h"
#include "server.h"

#include <iostream>

namespace qb {

namespace {

const char* const kAllowHeaders =
    "authorization, apikey, content-type, x-client-info, prefer, accept-profile, content-profile, x-upsert, "
    "x-retry-count, x-supabase-api-version, cache-control, x-metadata, accept";

std::string reasonFor(int status) {
    switch (status) {
        case 404:
            return "Not found";
        case 405:
            return "Method not allowed";
        case 413:
            return "Payload too large";
        case 416:
            return "Range headers are not supported; use limit and offset";
        case 414:
            return "Request URI too long";
        case 431:
            return "Request headers too large";
        default:
            return status >= 500 ? "Internal server error" : "Bad request";
    }
}

}  // namespace

void sendJson(httplib::Response& res, int status, const std::string& jsonText) {
    res.status = status;
    res.set_content(jsonText, "application/json; charset=utf-8");
}

void installCommonHandlers(httplib::Server& server) {
    // The app runs on another origin and authenticates with headers, never
    // cookies, so any origin may call.
    server.set_default_headers(
        {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "Content-Range, Location"}});
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", kAllowHeaders);
        res.set_header("Access-Control-Max-Age", "86400");
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string code = res.status == 404 ? "PGRST125" : std::to_string(res.status);
        sendJson(
            res, res.status,
            json{{"code", code}, {"message", reasonFor(res.status)}, {"details", nullptr}, {"hint", nullptr}}.dump());
        return httplib::Server::HandlerResponse::Handled;
    }));
    // The one place where failures become responses: handlers throw.
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        RenderedError e = renderError(ep, req.path);
        // Messages may quote request input cut at any byte: invalid UTF-8 is
        // replaced rather than failing the reply.
        sendJson(res, e.status, e.body.dump(-1, ' ', false, json::error_handler_t::replace));
    });
}

}  // namespace qb
