// A filtered select of 1,000 rows through the backend server's table API
// (HTTP, JSON) against the same query straight through libpq, in one run.
// Prints the medians and their ratio. Seeds its own user and rows and removes
// them afterwards.
#include "bench.h"
#include "client.h"

#include "app.h"

#include <algorithm>
#include <iostream>

namespace bench {

namespace {

template <class F>
double timeMs(F f) {
    auto a = std::chrono::steady_clock::now();
    f();
    return msSince(a);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int readRatio() {
    Pg pg(env("QB_PG_ADMIN_PASSWORD"));
    std::string user = pg.value(
        "insert into auth.users (email) values ('bench-' || gen_random_uuid() || '@example.test') returning id", {});
    std::string site = pg.value(
        "insert into public.poker_sites (user_id, name, slug) values ($1, 'Bench', 'bench') returning id", {user});
    // 1,000 cash rows that match, 500 tournament rows that do not.
    pg.run(
        "insert into public.sessions (user_id, site_id, session_date, starting_balance, ending_balance, game_type, "
        "hands_played, duration_minutes, notes, custom_fields) "
        "select $1, $2, date '2026-01-01' + (i % 365), i, i * 1.5, case when i <= 1000 then 'cash' else 'tournament' "
        "end, i * 3, 60, 'session ' || i, jsonb_build_object('k', i) from generate_series(1, 1500) i",
        {user, site});

    HttpClient http(apiPort());
    const std::string req =
        request("GET", "/rest/v1/sessions?select=*&user_id=eq." + user + "&game_type=eq.cash&order=session_date,id",
                env("QB_PUBLISHABLE_KEY"), accessToken(user));
    const std::string sql =
        "select * from public.sessions where user_id = $1 and game_type = $2 order by session_date, id";

    std::string last;
    auto viaHttp = [&] {
        Response r = http.send(req);
        if (r.status != 200) {
            std::cerr << "table API request failed: " << r.status << " " << r.body << std::endl;
            std::exit(1);
        }
        last = std::move(r.body);
    };
    auto viaLibpq = [&] { pg.run(sql, {user, "cash"}); };

    for (int i = 0; i < 5; ++i) {
        viaHttp();
        viaLibpq();
    }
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
        ratios.push_back(b / a);
    }
    std::cout << "backend read, 1000 filtered rows: libpq " << median(libpqMs) << " ms, table API " << median(httpMs)
              << " ms, ratio " << median(ratios) << " (median of " << runs << " paired runs; aim <= 1.3)" << std::endl;

    pg.run("delete from auth.users where id = $1", {user});
    return 0;
}

}  // namespace bench
