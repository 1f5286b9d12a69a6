// Many concurrent keep-alive clients, each its own user, mixing upserts,
// updates and filtered reads against the table API for a fixed time. Prints
// throughput and latency, then checks that every acknowledged write is in the
// database exactly once with its last value.
#include "bench.h"
#include "client.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace bench {

namespace {

// Each client thread sends one request at a time over its own connection and waits for the answer,
// noting every write in its own Client, so the threads share nothing that changes. loadRun creates
// the users and their ids, starts the threads, and reads the Clients only after joining them. It
// then merges the latencies and checks the stored rows against each client's notes before it
// deletes the users. With only 100 ids per client, upserts soon hit rows that exist, so inserting
// and merging are both exercised.
constexpr int kRowsPerClient = 100;

// The 36 characters and the terminator fill s exactly. The third group is the low 16 bits of a, so
// it starts with 4; the fourth is the top 16 bits of b, so it starts with 8, 9, a or b. The ids
// follow from the generator's state alone.
std::string uuid(std::mt19937_64& rng) {
    unsigned long long a = rng(), b = rng();
    a = (a & ~0xf000ULL) | 0x4000ULL;                         // version 4
    b = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;  // variant 1
    char s[37];
    std::snprintf(s, sizeof s, "%08llx-%04llx-%04llx-%04llx-%012llx", a >> 32, (a >> 16) & 0xffff, a & 0xffff, b >> 48,
                  b & 0xffffffffffffULL);
    return s;
}

// What the database may hold for one row. If 7 was acknowledged and a later write of 9 failed,
// both 7 and 9 are accepted, since the failed write may still have been applied.
struct RowState {
    bool acked = false;             // a write of this row was acknowledged
    long long value = 0;            // the last acknowledged value
    std::set<long long> uncertain;  // values of writes that got no answer after it
};

struct Client {
    std::string user, site, token;
    std::vector<std::string> ids;
    std::map<std::string, RowState> rows;
    std::vector<double> latencies;
    double worst = 0, worstAt = 0;  // the slowest request and when it started (s into the run)
    long errors = 0, writes = 0;
    int connects = 0;
    std::string firstError;
};

// Runs in its own thread until the deadline, which is tested only between requests, so the last
// one may finish after it.
void runClient(Client& c, int port, const std::string& apikey, std::chrono::steady_clock::time_point begin,
               std::chrono::steady_clock::time_point until, unsigned seed) {
    std::mt19937_64 rng(seed);
    HttpClient http(port);
    long long next = 0;
    std::vector<std::string> existing;
    while (std::chrono::steady_clock::now() < until) {
        int pick = static_cast<int>(rng() % 10);
        std::string req, id;
        int expect = 200;
        // The counter also rises on reads, so no two writes of a client carry the same value and a
        // stale row shows up as such.
        long long value = ++next;
        bool write = true;
        // Picks 0 to 2 upsert, 3 to 5 update and 6 to 9 read. Until a first write is acknowledged
        // there is nothing to update, so 3 to 5 upsert too.
        if (pick < 3 || (pick < 6 && existing.empty())) {
            id = c.ids[rng() % c.ids.size()];
            // The day runs from 10 to 27, so it has two digits without padding, and the reads'
            // limit of the 15th splits the rows.
            std::string body = R"([{"id":")" + id + R"(","user_id":")" + c.user + R"(","site_id":")" + c.site +
                               R"(","session_date":"2026-02-)" + std::to_string(10 + rng() % 18) +
                               R"(","ending_balance":)" + std::to_string(value) + R"(,"notes":"load"}])";
            req = request("POST", "/rest/v1/sessions", apikey, c.token,
                          "Prefer: resolution=merge-duplicates,return=minimal\r\n", body);
            // The same status is expected whether the upsert inserts the row or merges into it.
            expect = 201;
        } else if (pick < 6) {
            id = existing[rng() % existing.size()];
            req = request("PATCH", "/rest/v1/sessions?id=eq." + id, apikey, c.token, "Prefer: return=minimal\r\n",
                          R"({"ending_balance":)" + std::to_string(value) + "}");
            expect = 204;
        } else {
            write = false;
            req = request("GET",
                          "/rest/v1/sessions?select=id,ending_balance,session_date&user_id=eq." + c.user +
                              "&session_date=gte.2026-02-15&order=session_date,id&limit=50",
                          apikey, c.token);
        }
        // The clock starts once the request text is built, so only the exchange itself is timed.
        auto start = std::chrono::steady_clock::now();
        Response res = http.send(req);
        c.latencies.push_back(msSince(start));
        if (c.latencies.back() > c.worst) {
            c.worst = c.latencies.back();
            c.worstAt = std::chrono::duration<double>(start - begin).count();
        }
        bool ok = res.status == expect;
        if (!ok) {
            ++c.errors;
            if (c.firstError.empty()) c.firstError = std::to_string(res.status) + " " + res.body.substr(0, 200);
        }
        if (!write) continue;
        ++c.writes;
        RowState& row = c.rows[id];
        if (ok) {
            // Added on the first acknowledgement only, so each id is in the list once and updates
            // pick evenly among them.
            if (!row.acked) existing.push_back(id);
            row.acked = true;
            row.value = value;
            // A client's requests run one after another, so a newer acknowledged value replaces
            // the doubtful older ones.
            row.uncertain.clear();
        } else {
            row.uncertain.insert(value);
        }
    }
    c.connects = http.connects();
}

// Nearest rank on an ascending list: with 200 values, p = 0.99 gives 197.01 + 0.5, cut to index
// 197.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(p * (sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// Problems with the stored rows of one client, as text ("" when none).
std::string verify(const Client& c, const std::vector<std::vector<std::string>>& stored) {
    std::map<std::string, int> seen;
    std::ostringstream out;
    for (auto& r : stored) {
        // The result holds the rows of all clients; the columns are id, value and user, in the
        // order of the query in loadRun.
        if (r[2] != c.user) continue;
        ++seen[r[0]];
        auto it = c.rows.find(r[0]);
        if (it == c.rows.end()) {
            out << " row " << r[0] << " was never written;";
            continue;
        }
        // Only the leading whole number is read, so a text such as 12.00 compares equal to the 12
        // that was sent.
        long long v = std::stoll(r[1]);
        const RowState& s = it->second;
        if (!(s.acked && v == s.value) && !s.uncertain.count(v))
            out << " row " << r[0] << " holds " << v << ", last acknowledged " << s.value << ";";
    }
    for (auto& [id, s] : c.rows) {
        int n = seen.count(id) ? seen[id] : 0;
        // A row without any acknowledged write may be missing. For an acknowledged one, 0 means a
        // lost write and 2 a duplicate.
        if (s.acked && n != 1) out << " row " << id << " stored " << n << " times;";
    }
    return out.str();
}

}  // namespace

// The result is 0 when the stored rows are right, even if the latency aim is missed or requests
// failed; those are only printed.
int loadRun(int clients, double seconds) {
    Pg pg(env("QB_PG_ADMIN_PASSWORD"));
    auto users = pg.rows(
        "with u as (insert into auth.users (email) select 'load-' || gen_random_uuid() || "
        "'@example.test' from generate_series(1, $1::int) returning id) "
        "insert into public.poker_sites (user_id, name, slug) select id, 'Load', 'load' from u "
        "returning user_id, id",
        {std::to_string(clients)});
    std::vector<Client> cs(static_cast<size_t>(clients));
    std::mt19937_64 rng(20261218);
    // Builds a PostgreSQL array literal such as {a,b}, so that one parameter carries all the
    // users.
    std::string userList = "{";
    for (size_t i = 0; i < cs.size(); ++i) {
        cs[i].user = users[i][0];
        cs[i].site = users[i][1];
        cs[i].token = accessToken(cs[i].user);
        for (int k = 0; k < kRowsPerClient; ++k) cs[i].ids.push_back(uuid(rng));
        userList += (i ? "," : "") + cs[i].user;
    }
    userList += "}";

    const int port = apiPort();
    const std::string apikey = env("QB_PUBLISHABLE_KEY");
    auto begin = std::chrono::steady_clock::now();
    auto until = begin + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::vector<std::thread> threads;
    // The threads hold references into cs and to apikey, so cs must not be resized before the
    // joins. The seeds 1, 2, 3 and so on give each client its own sequence of requests.
    for (size_t i = 0; i < cs.size(); ++i)
        threads.emplace_back(runClient, std::ref(cs[i]), port, std::cref(apikey), begin, until,
                             static_cast<unsigned>(i + 1));
    for (auto& t : threads) t.join();
    // Includes starting the threads and the requests still open at the deadline, so the rate is
    // taken over the time really used.
    double elapsed = msSince(begin) / 1000;

    std::vector<double> all;
    long errors = 0, writes = 0, connects = 0;
    double worstAt = 0, worst = 0;
    std::string firstError;
    for (auto& c : cs) {
        if (c.worst > worst) {
            worst = c.worst;
            worstAt = c.worstAt;
        }
        all.insert(all.end(), c.latencies.begin(), c.latencies.end());
        errors += c.errors;
        writes += c.writes;
        connects += c.connects;
        if (firstError.empty()) firstError = c.firstError;
    }
    // percentile and the maximum below both rely on this order.
    std::sort(all.begin(), all.end());
    long slow = std::count_if(all.begin(), all.end(), [](double ms) { return ms > 1000; });

    auto stored = pg.rows(
        "select id::text, ending_balance::text, user_id::text from public.sessions "
        "where user_id = any($1::uuid[])",
        {userList});
    std::string problems;
    long acked = 0;
    for (auto& c : cs) {
        problems += verify(c, stored);
        for (auto& [id, s] : c.rows) acked += s.acked;
    }
    pg.run("delete from auth.users where id = any($1::uuid[])", {userList});

    double p50 = percentile(all, 0.5), p99 = percentile(all, 0.99), max = all.empty() ? 0 : all.back();
    bool aim = slow == 0 && p99 < 50 && errors == 0 && problems.empty();
    std::cout << std::fixed << std::setprecision(1) << "backend load, " << clients << " keep-alive clients, " << elapsed
              << " s: " << all.size() << " requests (" << all.size() / elapsed << "/s), p50 " << p50 << " ms, p99 "
              << p99 << " ms, max " << max << " ms (at " << worstAt << " s), over 1 s: " << slow
              << ", errors: " << errors << ", connections: " << connects << "; " << writes << " writes, " << acked
              << " rows "
              << (problems.empty() ? "all present once with their last value" : "WRONG:" + problems.substr(0, 500))
              << (aim ? " (aim met" : " (aim missed") << ": none over 1 s, p99 < 50 ms, no error)" << std::endl;
    if (!firstError.empty()) std::cout << "  first error: " << firstError << std::endl;
    return problems.empty() ? 0 : 1;
}

}  // namespace bench
