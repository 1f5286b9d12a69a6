// A filtered select of 1,000 rows through the backend server's table API
// (HTTP, JSON) against the same query straight through libpq, in one run.
// Prints the medians and their ratio. Seeds its own user and rows and removes
// them afterwards.
#include "app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// An empty variable counts as unset. Exit code 2 sets a missing setting apart from the 1 used when
// the run itself fails.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) {
    std::cerr << name << " is not set (run bench/backend/run.sh)" << std::endl;
    std::exit(2);
  }
  return v;
}

struct Pg {
  PGconn *c;
  explicit Pg(const std::string &password) {
    std::string host = env("PGHOST"), port = env("PGPORT");
    // keys and vals are read in parallel up to the null pointer, so an entry added to one needs
    // its partner at the same place in the other.
    const char *keys[] = {"host", "port", "dbname", "user", "password", "options", nullptr};
    const char *vals[] = {host.c_str(), port.c_str(), "quillarbent", "qb_admin", password.c_str(), "-c TimeZone=UTC", nullptr};
    c = PQconnectdbParams(keys, vals, 0);
    // A failed attempt still returns a connection object, so failure shows only in its status.
    if (PQstatus(c) != CONNECTION_OK) {
      std::cerr << "cannot connect: " << PQerrorMessage(c);
      std::exit(1);
    }
  }
  ~Pg() { PQfinish(c); }
  // Runs a statement and reads every value, as a client would.
  std::pair<int, size_t> run(const std::string &sql, const std::vector<std::string> &params) {
    // These pointers borrow from params, which has to stay unchanged until PQexecParams returns.
    // Values go as text, and the server infers their types.
    std::vector<const char *> v;
    for (auto &p : params) v.push_back(p.c_str());
    PGresult *r = PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    // A statement that returns no rows ends in PGRES_COMMAND_OK, a select or a returning clause in
    // PGRES_TUPLES_OK.
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::cerr << "query failed: " << PQresultErrorMessage(r);
      std::exit(1);
    }
    size_t bytes = 0;
    std::vector<std::string> cells;
    int rows = PQntuples(r), cols = PQnfields(r);
    cells.reserve(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        // The copy is part of what is timed, as a client would keep the values. An SQL null comes
        // back as an empty string and adds no bytes.
        cells.emplace_back(PQgetvalue(r, i, j), PQgetlength(r, i, j));
        bytes += cells.back().size();
      }
    PQclear(r);
    return {rows, bytes};
  }
  std::string value(const std::string &sql, const std::vector<std::string> &params) {
    std::vector<const char *> v;
    for (auto &p : params) v.push_back(p.c_str());
    PGresult *r = PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    std::string out = PQntuples(r) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return out;
  }
};

// A lean keep-alive HTTP/1.1 client, so the figure is the server's and not a
// client library's.
class HttpClient {
 public:
  // Connects to the loopback address and ends the process on failure, so get can assume an open
  // socket.
  explicit HttpClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    // Without this, Nagle's algorithm may hold back a small segment until earlier data is
    // acknowledged, which would add waiting time to the figure.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
      std::cerr << "cannot connect to the server" << std::endl;
      std::exit(1);
    }
  }
  ~HttpClient() { close(fd_); }

  // Returns the status; the body in *body.
  int get(const std::string &request, std::string *body) {
    // send may take only part of the request, so the loop goes on from where it stopped. A failure
    // returns 0, which the caller sees as a status other than 200.
    for (size_t sent = 0; sent < request.size();) {
      ssize_t n = send(fd_, request.data() + sent, request.size() - sent, 0);
      if (n <= 0) return 0;
      sent += static_cast<size_t>(n);
    }
    // Starts with the bytes that arrived after the end of the previous response, if there were
    // any.
    std::string data = std::move(pending_);
    pending_.clear();
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
      if (!receive(data)) return 0;
    std::string head = data.substr(0, headerEnd);
    size_t lengthAt = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: ", and stoul stops at the line end after the digits. A
    // head without that text is taken to have no body.
    size_t length = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
    size_t start = headerEnd + 4;
    // One allocation for the whole response, so appending a large body does not move it again and
    // again.
    data.reserve(start + length);
    while (data.size() < start + length)
      if (!receive(data)) return 0;
    body->assign(data, start, length);
    pending_ = data.substr(start + length);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at offset 9.
    return std::stoi(head.substr(9, 3));
  }

 private:
  bool receive(std::string &data) {
    char buf[256 * 1024];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // 0 means the server closed the connection and a negative number an error; the caller treats
    // both alike.
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string pending_;
};

template <class F>
double timeMs(F f) {
  // The steady clock cannot jump when the system time is set.
  auto a = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// Sorts its own copy, so the caller's order stays. v must not be empty. For an even count it takes
// the upper of the two middle values: with 60 runs, index 30.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  Pg pg(env("QB_PG_ADMIN_PASSWORD"));
  // The random part of the address keeps runs from colliding on the same user.
  std::string user = pg.value("insert into auth.users (email) values ('bench-' || gen_random_uuid() || '@example.test') returning id", {});
  std::string site = pg.value("insert into public.poker_sites (user_id, name, slug) values ($1, 'Bench', 'bench') returning id", {user});
  // 1,000 cash rows that match, 500 tournament rows that do not.
  pg.run("insert into public.sessions (user_id, site_id, session_date, starting_balance, ending_balance, game_type, "
         "hands_played, duration_minutes, notes, custom_fields) "
         "select $1, $2, date '2026-01-01' + (i % 365), i, i * 1.5, case when i <= 1000 then 'cash' else 'tournament' end, "
         "i * 3, 60, 'session ' || i, jsonb_build_object('k', i) from generate_series(1, 1500) i",
         {user, site});

  // exp counts seconds since the epoch, so this needs the system clock and not the steady one. The
  // token outlasts the run by being valid for an hour.
  long long now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string token = qb::signJwt({{"sub", user}, {"role", "authenticated"}, {"exp", now + 3600}}, env("QB_JWT_SECRET"));
  std::string url = env("QB_API_URL");
  // The port follows the last colon; searching from the front would find the one after the scheme.
  HttpClient http(std::stoi(url.substr(url.rfind(':') + 1)));
  const std::string request = "GET /rest/v1/sessions?select=*&user_id=eq." + user +
                              "&game_type=eq.cash&order=session_date,id HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                              env("QB_PUBLISHABLE_KEY") + "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  // Has to ask for the same rows in the same order as the request above. Session dates repeat
  // after 365 rows, so id is needed to settle ties.
  const std::string sql = "select * from public.sessions where user_id = $1 and game_type = $2 order by session_date, id";

  std::string last;
  auto viaHttp = [&] {
    int status = http.get(request, &last);
    if (status != 200) {
      std::cerr << "table API request failed: " << status << " " << last << std::endl;
      std::exit(1);
    }
  };
  auto viaLibpq = [&] { pg.run(sql, {user, "cash"}); };

  // Untimed rounds, so that first-use costs such as cold caches stay out of the figures. They also
  // fill last for the row count below.
  for (int i = 0; i < 5; ++i) { viaHttp(); viaLibpq(); }
  // 1,500 rows were seeded and 1,000 match, so another count means that the filter or the caller's
  // access differs from the libpq query.
  size_t rows = qb::json::parse(last).size();
  if (rows != 1000) {
    std::cerr << "expected 1000 rows through the table API, got " << rows << std::endl;
    return 1;
  }
  // Paired runs, alternating which goes first, so that load from other
  // processes weighs on both sides alike.
  const int runs = 60;
  std::vector<double> libpqMs, httpMs, ratios;
  for (int i = 0; i < runs; ++i) {
    // a is the libpq time and b the table API time, whichever runs first.
    double a, b;
    if (i % 2) {
      a = timeMs(viaLibpq);
      b = timeMs(viaHttp);
    } else {
      b = timeMs(viaHttp);
      a = timeMs(viaLibpq);
    }
    libpqMs.push_back(a);
    httpMs.push_back(b);
    // The printed ratio is the median of these, not the ratio of the two medians. Pairs of 1 and
    // 3, 2 and 2, 4 and 5 ms give 3, 1 and 1.25, so 1.25, where the medians 2 and 3 would give
    // 1.5.
    ratios.push_back(b / a);
  }
  std::cout << "backend read, 1000 filtered rows: libpq " << median(libpqMs) << " ms, table API " << median(httpMs)
            << " ms, ratio " << median(ratios) << " (median of " << runs << " paired runs; aim < 1.5)" << std::endl;

  // The one delete of the run: the seeded site and sessions go with the user through the schema's
  // cascades.
  pg.run("delete from auth.users where id = $1", {user});
  return 0;
}
