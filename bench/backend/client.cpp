/*
 * Gives the benchmarks their two ways to the data: SQL over a libpq connection, and HTTP over a
 * socket kept open between requests. Setup and SQL errors end the process with a message, so
 * callers of Pg need no error handling. HTTP failures are instead returned as status 0, and the
 * next send opens a new connection. The remaining functions build the request text, the token and
 * the port that send and the client's constructor take.
 */
#include "client.h"

#include "app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <strings.h>

namespace bench {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
        std::cerr << name << " is not set (run bench/backend/run.sh)" << std::endl;
        std::exit(2);
    }
    return v;
}

Pg::Pg(const std::string& password, const std::string& user) {
    std::string host = env("PGHOST"), port = env("PGPORT");
    const char* keys[] = {"host", "port", "dbname", "user", "password", "options", nullptr};
    const char* vals[] = {host.c_str(),     port.c_str(),      "quillarbent", user.c_str(),
                          password.c_str(), "-c TimeZone=UTC", nullptr};
    c = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::cerr << "cannot connect: " << PQerrorMessage(c);
        std::exit(1);
    }
}

Pg::~Pg() {
    PQfinish(c);
}

namespace {

// Also catches a statement skipped because an earlier one in the same pipeline failed, as its
// status is neither of these two.
void check(PGresult* r) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::cerr << "query failed: " << PQresultErrorMessage(r);
        std::exit(1);
    }
}

// Returns a checked result that the caller owns and has to clear.
PGresult* exec(PGconn* c, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> v;
    for (auto& p : params) v.push_back(p.c_str());
    PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    check(r);
    return r;
}

// Reads every value of a result, as a client would, and frees it.
std::pair<int, size_t> readAll(PGresult* r) {
    size_t bytes = 0;
    std::vector<std::string> cells;
    int rows = PQntuples(r), cols = PQnfields(r);
    cells.reserve(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Copies the value out before PQclear frees the memory it points into.
            cells.emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
            bytes += cells.back().size();
        }
    PQclear(r);
    return {rows, bytes};
}

// Expects libpq's convention of 1 for success. The message comes from the connection, as there may
// be no result yet.
void sent(PGconn* c, int ok) {
    if (ok != 1) {
        std::cerr << "query failed: " << PQerrorMessage(c);
        std::exit(1);
    }
}

}  // namespace

std::pair<int, size_t> Pg::run(const std::string& sql, const std::vector<std::string>& params) {
    return readAll(exec(c, sql, params));
}

std::pair<int, size_t> Pg::runAs(const std::string& role, const std::string& claims, const std::string& sql,
                                 const std::vector<std::string>& params) {
    std::vector<const char*> v;
    for (auto& p : params) v.push_back(p.c_str());
    // Passed as parameters, so quotes in the claims JSON need no escaping.
    const char* settings[] = {role.c_str(), claims.c_str()};
    // In pipeline mode the calls below queue their statements without waiting for answers, which
    // is what makes one round trip possible.
    sent(c, PQenterPipelineMode(c));
    sent(c, PQsendQueryParams(c, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0));
    // The third argument, true, limits both settings to the transaction. They must come after
    // BEGIN and before the statement, and they lapse at COMMIT, so the connection can serve
    // another role next.
    sent(c, PQsendQueryParams(c, "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)", 2,
                              nullptr, settings, nullptr, nullptr, 0));
    sent(c, PQsendQueryParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0));
    sent(c, PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0));
    sent(c, PQpipelineSync(c));
    std::pair<int, size_t> out;
    // Results come in the order sent: 0 BEGIN, 1 the settings, 2 the statement, 3 COMMIT. A null
    // ends the results of one statement and has to be read before those of the next appear.
    for (int i = 0; i < 4; ++i) {
        PGresult* r = PQgetResult(c);
        check(r);
        if (i == 2)
            out = readAll(r);
        else
            PQclear(r);
        while ((r = PQgetResult(c)) != nullptr) PQclear(r);
    }
    // The sync point yields a result of its own, which must be consumed before pipeline mode can
    // be left.
    PGresult* sync = PQgetResult(c);
    bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    sent(c, synced && PQexitPipelineMode(c) == 1);
    return out;
}

std::string Pg::value(const std::string& sql, const std::vector<std::string>& params) {
    PGresult* r = exec(c, sql, params);
    std::string out = PQntuples(r) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return out;
}

std::vector<std::vector<std::string>> Pg::rows(const std::string& sql, const std::vector<std::string>& params) {
    PGresult* r = exec(c, sql, params);
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < PQntuples(r); ++i) {
        out.emplace_back();
        // An SQL null becomes "", the same as an empty text.
        for (int j = 0; j < PQnfields(r); ++j) out.back().emplace_back(PQgetvalue(r, i, j));
    }
    PQclear(r);
    return out;
}

// Opens nothing yet; the first send connects.
HttpClient::HttpClient(int port, int timeoutSeconds) : port_(port), timeout_(timeoutSeconds) {}

HttpClient::~HttpClient() {
    drop();
}

bool HttpClient::connect() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The limit holds for a single socket call, not a whole response, so a slow answer that keeps
    // arriving may take longer in total.
    timeval tv{timeout_, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Counted before the outcome is known, so refused attempts are included.
    ++connects_;
    // The leading :: picks the system call over the member of the same name.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        drop();
        return false;
    }
    return true;
}

// May be called repeatedly, since fd_ is -1 once closed. Leftover bytes are discarded because they
// belong to the old connection and would corrupt the first response on a new one.
void HttpClient::drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pending_.clear();
}

// Reads what has arrived of a response's head (and the start of its body).
bool HttpClient::receive(std::string& data) {
    char buf[16 * 1024];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    return true;
}

namespace {

// The value of a header in a response head, or "" (names compare without case).
std::string header(const std::string& head, const char* name) {
    size_t len = std::char_traits<char>::length(name);
    // Starts at the first line break, which skips the status line.
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        size_t line = at + 2;
        // The length test comes first so that the colon's index is in range. Requiring the colon
        // keeps a longer name with the same beginning from matching.
        if (head.size() >= line + len + 1 && strncasecmp(head.c_str() + line, name, len) == 0 &&
            head[line + len] == ':') {
            size_t v = head.find_first_not_of(' ', line + len + 1);
            // The head was cut before its blank line, so the last header has no line break and its
            // value runs to the end. In "HTTP/1.1 200 OK\r\nContent-Length: 12" the name starts at
            // 17, the value at 33, and the size 35 gives "12".
            size_t end = head.find("\r\n", line);
            return v == std::string::npos ? "" : head.substr(v, (end == std::string::npos ? head.size() : end) - v);
        }
    }
    return "";
}

}  // namespace

// A failed request is not repeated here, since the server may already have acted on it.
Response HttpClient::send(const std::string& request) {
    Response res;
    if (fd_ < 0 && !connect()) return res;
    for (size_t sent = 0; sent < request.size();) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and by default end the process.
        ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            drop();
            return res;
        }
        sent += static_cast<size_t>(n);
    }
    std::string data = std::move(pending_);
    pending_.clear();
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!receive(data)) {
            drop();
            return res;
        }
    std::string head = data.substr(0, headerEnd);
    std::string lengthText = header(head, "Content-Length");
    size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    size_t start = headerEnd + 4;
    // The body is read straight into its place: a large one is not copied
    // again on its way.
    size_t have = std::min(length, data.size() - start);
    res.body.resize(length);
    data.copy(res.body.data(), have, start);
    while (have < length) {
        // Asks for no more than the rest of the body, so this loop cannot read into a following
        // response.
        ssize_t n = recv(fd_, res.body.data() + have, length - have, 0);
        if (n <= 0) {
            drop();
            // A fresh Response, because res already holds part of the body.
            return Response{};
        }
        have += static_cast<size_t>(n);
    }
    // Set only after the whole body is in, so a status other than 0 means a complete response.
    res.status = std::stoi(head.substr(9, 3));
    // Closing now makes the next send connect afresh instead of failing on a connection the server
    // has given up.
    if (strcasecmp(header(head, "Connection").c_str(), "close") == 0)
        drop();
    else if (data.size() > start + length)
        pending_ = data.substr(start + length);
    return res;
}

std::string request(const std::string& method, const std::string& target, const std::string& apikey,
                    const std::string& token, const std::string& headers, const std::string& body) {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + apikey +
                    "\r\nAuthorization: Bearer " + token + "\r\n" + headers;
    // The length counts bytes, as HTTP requires. Without a body both headers are left out.
    if (!body.empty()) r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

std::string accessToken(const std::string& userId) {
    // Read from the environment once, on the first call, which is also when a missing secret ends
    // the process.
    static const std::string secret = env("QB_JWT_SECRET");
    long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return qb::signJwt({{"sub", userId}, {"role", "authenticated"}, {"exp", now + 3600}}, secret);
}

int apiPort() {
    std::string url = env("QB_API_URL");
    return std::stoi(url.substr(url.rfind(':') + 1));
}

}  // namespace bench
