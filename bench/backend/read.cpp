// A filtered select of 1,000 rows through the backend server's table API
// (HTTP, JSON) against the same query straight through libpq, in one run.
// The table API runs it as the signed-in user, under the row policies; so
// does the baseline, through libpq with the role and claims the server sets.
// The figure against the table owner's plain query, which no row policy
// touches, is printed as well. Prints the medians and their ratios. Seeds
// its own user and rows and removes them afterwards.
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
    const std::string token = accessToken(user);
    const std::string req =
        request("GET", "/rest/v1/sessions?select=*&user_id=eq." + user + "&game_type=eq.cash&order=session_date,id",
                env("QB_PUBLISHABLE_KEY"), token);
    // The claims are the token's payload, as the server passes them on.
    const std::string claims = qb::verifyJwt(token, env("QB_JWT_SECRET"), std::chrono::system_clock::now())->dump();
    Pg caller(env("QB_PG_AUTHENTICATOR_PASSWORD"), "authenticator");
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
    std::pair<int, size_t> asUser, asOwner;
    auto viaLibpq = [&] { asUser = caller.runAs("authenticated", claims, sql, {user, "cash"}); };
    auto viaLibpqAsOwner = [&] { asOwner = pg.run(sql, {user, "cash"}); };

    for (int i = 0; i < 5; ++i) {
        viaHttp();
        viaLibpq();
        viaLibpqAsOwner();
    }
    size_t rows = qb::json::parse(last).size();
    if (rows != 1000 || asUser.first != 1000 || asOwner.first != 1000) {
        std::cerr << "expected 1000 rows each, got " << rows << " through the table API, " << asUser.first
                  << " through libpq as the user, " << asOwner.first << " as the owner" << std::endl;
        return 1;
    }
    // Runs of all three, each taking its turn to go first, so that load from
    // other processes weighs on every side alike.
    const int runs = 60;
    std::vector<double> libpqMs, ownerMs, httpMs, ratios, ownerRatios;
    for (int i = 0; i < runs; ++i) {
        double a = 0, o = 0, b = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
                case 0:
                    a = timeMs(viaLibpq);
                    break;
                case 1:
                    o = timeMs(viaLibpqAsOwner);
                    break;
                default:
                    b = timeMs(viaHttp);
            }
        }
        libpqMs.push_back(a);
        ownerMs.push_back(o);
        httpMs.push_back(b);
        ratios.push_back(b / a);
        ownerRatios.push_back(b / o);
    }
    std::cout << "backend read, 1000 filtered rows: libpq as the user " << median(libpqMs) << " ms, table API "
              << median(httpMs) << " ms, ratio " << median(ratios) << " (median of " << runs << " runs; aim <= 1.3)"
              << std::endl
              << "  against libpq as the table owner, without row policies: libpq " << median(ownerMs) << " ms, ratio "
              << median(ownerRatios) << std::endl;

    pg.run("delete from auth.users where id = $1", {user});
    return 0;
}

}  // namespace bench
