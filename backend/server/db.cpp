// PostgreSQL access: one pool of connections per login role, transactions that
// run as the caller's role with the caller's claims.
#include "server.h"

#include <libpq-fe.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <unordered_map>

namespace qb {

namespace {

// A database connection and the statements prepared on it, by their text:
// a statement is parsed once per connection instead of once per request, and
// planned once where PostgreSQL finds a generic plan as good as a fresh one.
// Preparing is the server's own business, so no name is chosen by a request.
struct Session {
    explicit Session(PGconn* pg) : pg(pg) {}
    ~Session() { PQfinish(pg); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PGconn* const pg;
    std::unordered_map<std::string, std::string> prepared;  // text → name
    unsigned long named = 0;                                // names handed out, never twice
    bool dropAll = false;                                   // the next round trip first drops every prepared statement
};
using Conn = std::unique_ptr<Session>;

// Statements kept prepared per connection. The texts differ by the shape of a
// request (its columns, filters, order, limit), not by its values; once this
// many are held, all are dropped and preparing starts over.
constexpr size_t kMaxPrepared = 64;

// At most `size` connections of one role. A request that finds none free
// waits for one, first come first served: opening more than the database
// allows would fail requests instead, and opening and closing one per request
// costs more than waiting. Only a few are opened at a time: a new database
// session is slow to start, and a burst of requests is served sooner by the
// connections already open than by dozens opening at once.
class Pool {
  public:
    Pool(const Config& cfg, std::string user, std::string password, size_t size)
        : host_(cfg.pgHost),
          port_(std::to_string(cfg.pgPort)),
          db_(cfg.pgDb),
          user_(std::move(user)),
          password_(std::move(password)),
          size_(size) {}

    // A connection from the idle pool (*pooled = true) or a new one.
    Conn acquire(bool* pooled) {
        std::unique_lock lock(mutex_);
        if (waiters_.empty()) {
            while (!idle_.empty()) {
                Conn c = std::move(idle_.back());
                idle_.pop_back();
                if (PQstatus(c->pg) == CONNECTION_OK) {
                    *pooled = true;
                    return c;
                }
                --open_;
            }
        }
        if (waiters_.empty() && open_ < size_ && opening_ < kMaxOpening) {
            ++open_;
            ++opening_;
        } else {
            Waiter w;
            waiters_.push_back(&w);
            if (!w.ready.wait_for(lock, kWait, [&w] { return w.served; })) {
                waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &w));
                throw PgError("53300", "Too many requests at once; try again", "", "");
            }
            if (w.conn) {
                *pooled = true;
                return std::move(w.conn);
            }
            // Served with a free place: open_ and opening_ already count it.
        }
        lock.unlock();
        *pooled = false;
        Conn c;
        try {
            c = connect();
        } catch (...) {
            lock.lock();
            --opening_;
            freePlace();
            throw;
        }
        lock.lock();
        --opening_;
        admitOpeners();
        return c;
    }

    // Drops every idle connection: after one was found broken (a database
    // restart), the others are broken too.
    void clear() {
        std::vector<Conn> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(idle_);
        for (size_t i = 0; i < dropped.size(); ++i) freePlace();
    }

    // Replaces a connection handed out by acquire() with a new one.
    Conn fresh(Conn old) {
        old.reset();
        return connect();
    }

    // Takes back a connection handed out by acquire(): it goes to the longest
    // waiting request or to the idle pool. One that is broken or still inside a
    // transaction is closed.
    void release(Conn c) {
        bool keep = c && PQstatus(c->pg) == CONNECTION_OK && PQtransactionStatus(c->pg) == PQTRANS_IDLE;
        Conn dropped;
        std::lock_guard lock(mutex_);
        if (!keep) {
            dropped = std::move(c);
            freePlace();
        } else if (!waiters_.empty()) {
            Waiter* w = waiters_.front();
            waiters_.pop_front();
            w->conn = std::move(c);
            w->served = true;
            w->ready.notify_one();
        } else {
            idle_.push_back(std::move(c));
        }
    }

  private:
    static constexpr std::chrono::seconds kWait{10};
    static constexpr size_t kMaxOpening = 4;

    Conn connect() {
        // Keyword/value form: no connection string is assembled from the values.
        const char* keys[] = {
            "host", "port", "dbname", "user", "password", "application_name", "options", "client_encoding", nullptr};
        const char* vals[] = {host_.c_str(),
                              port_.c_str(),
                              db_.c_str(),
                              user_.c_str(),
                              password_.c_str(),
                              "quillarbent-backend",
                              "-c TimeZone=UTC -c DateStyle=ISO,MDY",
                              "UTF8",
                              nullptr};
        PGconn* pg = PQconnectdbParams(keys, vals, 0);
        if (!pg || PQstatus(pg) != CONNECTION_OK) {
            std::cerr << "database connection failed for role " << user_ << ": "
                      << (pg ? PQerrorMessage(pg) : "out of memory") << std::flush;
            PQfinish(pg);
            throw PgError("08006", "Database connection failed", "", "");
        }
        return std::make_unique<Session>(pg);
    }

    struct Waiter {
        std::condition_variable ready;
        bool served = false;
        Conn conn;  // handed over, or empty: open a new one in the place freed
    };

    // With the lock held: a connection was closed; its place goes to the
    // longest waiting request, if any.
    void freePlace() {
        --open_;
        admitOpeners();
    }

    // With the lock held: while places and openings are free, the longest
    // waiting requests open connections of their own.
    void admitOpeners() {
        while (!waiters_.empty() && open_ < size_ && opening_ < kMaxOpening) {
            Waiter* w = waiters_.front();
            waiters_.pop_front();
            ++open_;
            ++opening_;
            w->served = true;
            w->ready.notify_one();
        }
    }

    std::string host_, port_, db_, user_, password_;
    const size_t size_;
    std::mutex mutex_;
    std::vector<Conn> idle_;
    std::deque<Waiter*> waiters_;
    size_t open_ = 0;     // handed out, idle or being opened
    size_t opening_ = 0;  // being opened
};

PgError errorOf(PGconn* conn, PGresult* r) {
    auto field = [&](int code) {
        const char* v = r ? PQresultErrorField(r, code) : nullptr;
        return std::string(v ? v : "");
    };
    std::string state = field(PG_DIAG_SQLSTATE);
    std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (state.empty() || PQstatus(conn) != CONNECTION_OK) {
        state = "08006";
        message = "Database connection lost";
    }
    return PgError(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

Rows rowsOf(const PGresult* r) {
    Rows rows;
    int nf = PQnfields(r), nt = PQntuples(r);
    for (int f = 0; f < nf; ++f) rows.columns.emplace_back(PQfname(r, f));
    rows.values.reserve(nt);
    for (int t = 0; t < nt; ++t) {
        std::vector<std::optional<std::string>> row;
        row.reserve(nf);
        for (int f = 0; f < nf; ++f) {
            if (PQgetisnull(r, t, f))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(r, t, f), PQgetlength(r, t, f)));
        }
        rows.values.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(const_cast<PGresult*>(r));  // libpq takes it non-const; it only reads
    rows.affected = affected && *affected ? std::atol(affected) : 0;
    return rows;
}

using Params = std::vector<std::optional<std::string>>;
struct Statement {
    std::string sql;
    Params params;
    bool prepare = true;  // false for transaction control, which gains nothing
};

std::vector<const char*> valuesOf(const Params& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return values;
}

using Kept = std::function<void(size_t, const PGresult*)>;

struct PgResultView : ResultView {
    const PGresult* r;
    explicit PgResultView(const PGresult* r) : r(r) {}
    size_t rows() const override { return static_cast<size_t>(PQntuples(r)); }
    std::optional<std::string_view> value(size_t row, size_t col) const override {
        int i = static_cast<int>(row), j = static_cast<int>(col);
        const char* v = PQgetvalue(r, i, j);
        // Text values hold no NUL; NULL reads as "" and needs the second look.
        if (!*v && PQgetisnull(r, i, j)) return std::nullopt;
        return std::string_view(v, static_cast<size_t>(PQgetlength(r, i, j)));
    }
    void row(size_t row, std::optional<std::string_view>* cells, size_t n) const override {
        int i = static_cast<int>(row);
        for (size_t c = 0; c < n; ++c) {
            int j = static_cast<int>(c);
            const char* v = PQgetvalue(r, i, j);
            if (!*v && PQgetisnull(r, i, j))
                cells[c] = std::nullopt;
            else
                cells[c] = std::string_view(v, static_cast<size_t>(PQgetlength(r, i, j)));
        }
    }
};

// Runs the statements in one round trip (libpq pipeline mode), handing the
// results of the last `keep` of them to `kept`; throws the first failure.
// Statements not yet prepared on the connection are prepared on the way; a
// preparation counts once its result has come back.
//
// A statement prepared before a table or function changed may no longer
// yield the columns it was prepared with, which PostgreSQL refuses (0A000):
// the connection's prepared statements are then dropped, and *stale tells the
// caller that running the statements again may succeed.
void pipeline(Session& s, const std::vector<Statement>& stmts, size_t keep, const Kept& kept, bool* stale = nullptr) {
    PGconn* conn = s.pg;
    auto lost = [&] { return errorOf(conn, nullptr); };
    // What was sent, in order; each answers with its results and then a null.
    struct Sent {
        size_t stmt;                        // index in stmts, or npos for dropping every prepared one
        const std::string* name = nullptr;  // set when this is a preparation
    };
    constexpr size_t kDropAll = std::string::npos;
    std::vector<Sent> sent;
    std::unordered_map<std::string, std::string> fresh;  // prepared in this round trip
    size_t unknown = 0;
    for (auto& st : stmts) unknown += st.prepare && !s.prepared.count(st.sql);
    if (PQenterPipelineMode(conn) != 1) throw lost();
    if (s.dropAll || (unknown && s.prepared.size() + unknown > kMaxPrepared)) {
        if (PQsendQueryParams(conn, "DEALLOCATE ALL", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) throw lost();
        sent.push_back({kDropAll});
        s.prepared.clear();
        s.dropAll = false;
    }
    bool ranPrepared = false;
    for (size_t i = 0; i < stmts.size(); ++i) {
        auto& st = stmts[i];
        auto values = valuesOf(st.params);
        int n = static_cast<int>(values.size());
        if (!st.prepare) {
            if (PQsendQueryParams(conn, st.sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0) != 1)
                throw lost();
            sent.push_back({i});
            continue;
        }
        const std::string* name;
        if (auto known = s.prepared.find(st.sql); known != s.prepared.end()) {
            name = &known->second;
            ranPrepared = true;
        } else if (auto now = fresh.find(st.sql); now != fresh.end()) {
            name = &now->second;
        } else {
            name = &fresh.emplace(st.sql, "qb_" + std::to_string(++s.named)).first->second;
            if (PQsendPrepare(conn, name->c_str(), st.sql.c_str(), n, nullptr) != 1) throw lost();
            sent.push_back({i, name});
        }
        if (PQsendQueryPrepared(conn, name->c_str(), n, values.data(), nullptr, nullptr, 0) != 1) throw lost();
        sent.push_back({i});
    }
    if (PQpipelineSync(conn) != 1) throw lost();
    std::optional<PgError> failure;
    std::exception_ptr thrown;
    for (auto& item : sent) {
        PGresult* r = PQgetResult(conn);
        if (!r) throw lost();
        auto st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
            if (item.name) {
                s.prepared.emplace(stmts[item.stmt].sql, *item.name);
            } else if (item.stmt != kDropAll && !failure && !thrown && item.stmt + keep >= stmts.size()) {
                try {
                    kept(item.stmt + keep - stmts.size(), r);
                } catch (...) {
                    thrown = std::current_exception();  // rethrown once the pipeline is read to its end
                }
            }
        } else if (st != PGRES_PIPELINE_ABORTED && !failure) {
            failure = errorOf(conn, r);
        }
        PQclear(r);
        while ((r = PQgetResult(conn)) != nullptr) PQclear(r);  // end of this statement's results
    }
    PGresult* sync = PQgetResult(conn);
    bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    if (sync) PQclear(sync);
    if (!synced || PQexitPipelineMode(conn) != 1) throw lost();
    if (failure && failure->sqlstate == "0A000" && ranPrepared) {
        s.prepared.clear();
        s.dropAll = true;
        if (stale) *stale = true;
    }
    if (failure) throw *failure;
    if (thrown) std::rethrow_exception(thrown);
}

Rows run(PGconn* conn, const std::string& sql, const Params& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* r =
        PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    std::unique_ptr<PGresult, decltype(&PQclear)> res(r, &PQclear);
    auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw errorOf(conn, r);
    return rowsOf(r);
}

// A transaction whose opening statements (BEGIN, the caller's role and
// claims) travel with its first statement in one round trip.
class PgTx : public Tx {
  public:
    PgTx(Pool& pool, Conn conn, bool pooled, std::vector<Statement> opening, bool anonymous)
        : pool_(pool), conn_(std::move(conn)), pooled_(pooled), opening_(std::move(opening)), anonymous_(anonymous) {}
    ~PgTx() override {
        if (conn_ && started_ && !done_) {
            PGresult* r = PQexec(conn_->pg, "ROLLBACK");
            if (r) PQclear(r);
        }
        pool_.release(std::move(conn_));
    }
    // Runs f; a database error it raises is marked with the caller's role.
    template <class F>
    decltype(auto) marked(F f) {
        try {
            return f();
        } catch (PgError& e) {
            e.anonymous = anonymous_;
            throw;
        }
    }

    Rows exec(const std::string& sql, const Params& params) override {
        return marked([&]() -> Rows {
            if (started_) return run(conn_->pg, sql, params);
            Rows rows;
            start({{sql, params}}, 1, [&](size_t, const PGresult* r) { rows = rowsOf(r); });
            return rows;
        });
    }

    void execEach(const std::vector<std::string>& sqls, const Params& params, bool thenCommit,
                  const std::function<void(size_t, const ResultView&)>& each) override {
        marked([&] { execAll(sqls, params, thenCommit, each); });
    }

    void commit() override {
        marked([&] {
            if (started_) run(conn_->pg, "COMMIT", {});
        });
        done_ = true;
    }

  private:
    void execAll(const std::vector<std::string>& sqls, const Params& params, bool thenCommit,
                 const std::function<void(size_t, const ResultView&)>& each) {
        std::vector<Statement> stmts;
        for (auto& sql : sqls) stmts.push_back({sql, params});
        if (thenCommit) stmts.push_back({"COMMIT", {}, false});
        size_t count = sqls.size();
        Kept kept = [&](size_t i, const PGresult* r) {
            if (i < count) each(i, PgResultView(r));
        };
        if (started_)
            pipeline(*conn_, stmts, stmts.size(), kept);
        else
            start(stmts, stmts.size(), kept);
        if (thenCommit) done_ = true;
    }

    // Sends the opening statements together with the first ones.
    void start(const std::vector<Statement>& first, size_t keep, const Kept& kept) {
        std::vector<Statement> stmts = opening_;
        stmts.insert(stmts.end(), first.begin(), first.end());
        started_ = true;
        bool stale = false;
        try {
            pipeline(*conn_, stmts, keep, kept, &stale);
        } catch (const PgError& e) {
            // A pooled connection may have died since its last use (database
            // restart): the idle pool is emptied and a new connection tried once.
            // Nothing was committed on the dead one.
            bool broken = PQstatus(conn_->pg) != CONNECTION_OK || e.sqlstate.rfind("08", 0) == 0 ||
                          e.sqlstate.rfind("57P", 0) == 0;
            // A statement prepared before the schema changed: the transaction,
            // which did nothing, is rolled back and run once more with every
            // statement prepared anew.
            if (stale) {
                run(conn_->pg, "ROLLBACK", {});
                pipeline(*conn_, stmts, keep, kept);
                return;
            }
            if (!pooled_ || !broken) throw;
            pool_.clear();
            conn_ = pool_.fresh(std::move(conn_));
            pooled_ = false;
            pipeline(*conn_, stmts, keep, kept);
        }
    }

    Pool& pool_;
    Conn conn_;
    bool pooled_;
    std::vector<Statement> opening_;
    bool anonymous_;
    bool started_ = false;
    bool done_ = false;
};

// Connections per role. The test command runs three servers on one
// database cluster, which allows 200 connections.
constexpr size_t kCallerConnections = 48;
constexpr size_t kAdminConnections = 8;

class PgDb : public Db {
  public:
    explicit PgDb(const Config& cfg)
        : callers_(cfg, "authenticator", cfg.authenticatorPassword, kCallerConnections),
          admin_(cfg, "qb_server", cfg.serverPassword, kAdminConnections) {}

    std::unique_ptr<Tx> asCaller(const Caller& caller) override {
        if (caller.role != "anon" && caller.role != "authenticated" && caller.role != "service_role")
            throw PgError("42501", "Unknown role", "", "");
        return begin(callers_,
                     {{"BEGIN", {}, false},
                      {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                       {caller.role, caller.claims.dump()}}},
                     caller.role == "anon");
    }

    std::unique_ptr<Tx> asAdmin() override { return begin(admin_, {{"BEGIN", {}, false}}, false); }

  private:
    std::unique_ptr<Tx> begin(Pool& pool, std::vector<Statement> opening, bool anonymous) {
        bool pooled = false;
        Conn c = pool.acquire(&pooled);
        return std::make_unique<PgTx>(pool, std::move(c), pooled, std::move(opening), anonymous);
    }

    Pool callers_, admin_;
};

}  // namespace

std::shared_ptr<Db> makePgDb(const Config& config) {
    return std::make_shared<PgDb>(config);
}

}  // namespace qb
