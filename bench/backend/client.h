// What the backend benchmarks share: the environment, libpq connections, and
// a lean keep-alive HTTP/1.1 client, so the figures are the server's and not
// a client library's.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// The value of an environment variable; exits with a message when unset.
std::string env(const char* name);

struct Pg {
    PGconn* c;
    // A connection as the administrative role, or as the given login role.
    explicit Pg(const std::string& password, const std::string& user = "qb_admin");
    ~Pg();
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;
    // Runs a statement and reads every value, as a client would; returns the
    // number of rows and bytes read. Exits on failure.
    std::pair<int, size_t> run(const std::string& sql, const std::vector<std::string>& params);
    // The same, in a transaction that first takes on the role and the claims
    // (JSON) of a caller, as the backend server does: BEGIN, the settings,
    // the statement and COMMIT go in one round trip.
    std::pair<int, size_t> runAs(const std::string& role, const std::string& claims, const std::string& sql,
                                 const std::vector<std::string>& params);
    // The first value of the first row ("" without rows).
    std::string value(const std::string& sql, const std::vector<std::string>& params);
    // Every row's values as text.
    std::vector<std::vector<std::string>> rows(const std::string& sql, const std::vector<std::string>& params);
};

struct Response {
    int status = 0;  // 0: the connection failed or timed out
    std::string body;
};

class HttpClient {
  public:
    // timeoutSeconds bounds each wait for the server, so a run always ends.
    explicit HttpClient(int port, int timeoutSeconds = 30);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request (connecting first when there is no open connection)
    // and reads the whole response. A connection the server closes is opened
    // again for the next request.
    Response send(const std::string& request);
    int connects() const { return connects_; }

  private:
    bool connect();
    void drop();
    bool receive(std::string& data);
    int port_, timeout_;
    int fd_ = -1;
    int connects_ = 0;
    std::string pending_;
};

// "METHOD target HTTP/1.1" with the API key, the bearer token, extra header
// lines (each ending in \r\n) and a JSON body when not empty.
std::string request(const std::string& method, const std::string& target, const std::string& apikey,
                    const std::string& token, const std::string& headers = "", const std::string& body = "");

// A signed access token for the user, valid for an hour.
std::string accessToken(const std::string& userId);

int apiPort();

inline double msSince(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace bench
