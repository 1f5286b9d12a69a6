// PostgreSQL access: one pool of connections per login role, transactions that
// run as the caller's role with the caller's claims.
#include "server.h"

#include <iostream>
#include <mutex>

namespace qb {

namespace {

struct ConnDeleter {
  void operator()(PGconn *c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

class Pool {
 public:
  Pool(const Config &cfg, std::string user, std::string password)
      : host_(cfg.pgHost), port_(std::to_string(cfg.pgPort)), db_(cfg.pgDb), user_(std::move(user)),
        password_(std::move(password)) {}

  Conn acquire() {
    {
      std::lock_guard lock(mutex_);
      while (!idle_.empty()) {
        Conn c = std::move(idle_.back());
        idle_.pop_back();
        if (PQstatus(c.get()) == CONNECTION_OK) return c;
      }
    }
    return connect();
  }

  // Drops every idle connection: after one was found broken (a database
  // restart), the others are broken too.
  void clear() {
    std::lock_guard lock(mutex_);
    idle_.clear();
  }

  Conn fresh() { return connect(); }

  void release(Conn c) {
    if (!c || PQstatus(c.get()) != CONNECTION_OK || PQtransactionStatus(c.get()) != PQTRANS_IDLE) return;
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(c));
  }

 private:
  static constexpr size_t kMaxIdle = 32;

  Conn connect() {
    // Keyword/value form: no connection string is assembled from the values.
    const char *keys[] = {"host", "port", "dbname", "user", "password", "application_name", "options",
                          "client_encoding", nullptr};
    const char *vals[] = {host_.c_str(), port_.c_str(), db_.c_str(), user_.c_str(), password_.c_str(),
                          "quillarbent-backend", "-c TimeZone=UTC -c DateStyle=ISO,MDY", "UTF8", nullptr};
    Conn c(PQconnectdbParams(keys, vals, 0));
    if (!c || PQstatus(c.get()) != CONNECTION_OK) {
      std::cerr << "database connection failed for role " << user_ << ": "
                << (c ? PQerrorMessage(c.get()) : "out of memory") << std::flush;
      throw PgError("08006", "Database connection failed", "", "");
    }
    return c;
  }

  std::string host_, port_, db_, user_, password_;
  std::mutex mutex_;
  std::vector<Conn> idle_;
};

Rows run(PGconn *conn, const std::string &sql, const std::vector<std::optional<std::string>> &params) {
  std::vector<const char *> values;
  values.reserve(params.size());
  for (auto &p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult *r = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  std::unique_ptr<PGresult, decltype(&PQclear)> res(r, &PQclear);
  auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    auto field = [&](int code) {
      const char *v = r ? PQresultErrorField(r, code) : nullptr;
      return std::string(v ? v : "");
    };
    std::string state = field(PG_DIAG_SQLSTATE);
    std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (state.empty() || PQstatus(conn) != CONNECTION_OK) {
      state = "08006";
      message = "Database connection lost";
    }
    throw PgError(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
  }
  Rows rows;
  int nf = PQnfields(r), nt = PQntuples(r);
  for (int f = 0; f < nf; ++f) rows.columns.emplace_back(PQfname(r, f));
  rows.values.reserve(nt);
  for (int t = 0; t < nt; ++t) {
    std::vector<std::optional<std::string>> row;
    row.reserve(nf);
    for (int f = 0; f < nf; ++f) {
      if (PQgetisnull(r, t, f)) row.emplace_back(std::nullopt);
      else row.emplace_back(std::string(PQgetvalue(r, t, f), PQgetlength(r, t, f)));
    }
    rows.values.push_back(std::move(row));
  }
  const char *affected = PQcmdTuples(r);
  rows.affected = affected && *affected ? std::atol(affected) : 0;
  return rows;
}

class PgTx : public Tx {
 public:
  PgTx(Pool &pool, Conn conn) : pool_(pool), conn_(std::move(conn)) {}
  ~PgTx() override {
    if (conn_ && !done_) {
      PGresult *r = PQexec(conn_.get(), "ROLLBACK");
      if (r) PQclear(r);
    }
    pool_.release(std::move(conn_));
  }
  Rows exec(const std::string &sql, const std::vector<std::optional<std::string>> &params) override {
    return run(conn_.get(), sql, params);
  }
  void commit() override {
    run(conn_.get(), "COMMIT", {});
    done_ = true;
  }

 private:
  Pool &pool_;
  Conn conn_;
  bool done_ = false;
};

class PgDb : public Db {
 public:
  explicit PgDb(const Config &cfg)
      : callers_(cfg, "authenticator", cfg.authenticatorPassword), admin_(cfg, "qb_admin", cfg.adminPassword) {}

  std::unique_ptr<Tx> asCaller(const Caller &caller) override {
    if (caller.role != "anon" && caller.role != "authenticated" && caller.role != "service_role")
      throw PgError("42501", "Unknown role", "", "");
    std::string claims = caller.claims.dump();
    return begin(callers_, [&](PGconn *c) {
      run(c, "BEGIN", {});
      run(c, "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
          {caller.role, claims});
    });
  }

  std::unique_ptr<Tx> asAdmin() override {
    return begin(admin_, [](PGconn *c) { run(c, "BEGIN", {}); });
  }

 private:
  // A pooled connection may have died since its last use (database restart):
  // the first statement then fails with a connection error, the idle pool is
  // emptied and a new connection is tried once.
  template <class Start>
  std::unique_ptr<Tx> begin(Pool &pool, Start start) {
    for (int attempt = 0;; ++attempt) {
      Conn c = attempt == 0 ? pool.acquire() : pool.fresh();
      try {
        start(c.get());
        return std::make_unique<PgTx>(pool, std::move(c));
      } catch (const PgError &e) {
        bool broken = PQstatus(c.get()) != CONNECTION_OK;
        if (!broken || attempt > 0) {
          if (!broken) {
            PGresult *r = PQexec(c.get(), "ROLLBACK");
            if (r) PQclear(r);
            pool.release(std::move(c));
          }
          throw;
        }
        pool.clear();
      }
    }
  }

  Pool callers_, admin_;
};

}  // namespace

std::shared_ptr<Db> makePgDb(const Config &config) { return std::make_shared<PgDb>(config); }

}  // namespace qb
