/*
 * Checks signing and verifying of tokens, then how a request's two headers turn into a caller with
 * a role. Time is passed in as a fixed point or through the app's clock function, so expiry is
 * decided by the numbers in the test and not by the day it runs. The tokens are signed with the
 * same secret the app is configured with, except where a case needs a foreign signature. Refusals
 * are checked by reason as well as by outcome, so a token turned down on the wrong ground still
 * fails the test.
 */
#include "app.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
const std::string kSecret(48, 's');

system_clock::time_point at(long long sec) {
    return system_clock::time_point(seconds(sec));
}

TEST(Jwt, RoundTripAndExpiry) {
    auto token = qb::signJwt({{"sub", "u1"}, {"role", "authenticated"}, {"exp", 1000}}, kSecret);
    // A token is good strictly before its exp: with exp 1000 it passes at second 999 and is
    // expired at second 1000 itself.
    auto claims = qb::verifyJwt(token, kSecret, at(999));
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], "u1");
    std::string why;
    EXPECT_FALSE(qb::verifyJwt(token, kSecret, at(1000), &why));
    EXPECT_EQ(why, "expired");
}

TEST(Jwt, RefusesForgedAndMalformedTokens) {
    auto good = qb::signJwt({{"sub", "u1"}, {"exp", 2000}}, kSecret);
    // The last dot separates the signature from the signed part, so substr(dot) below yields the
    // dot together with the signature.
    auto dot = good.rfind('.');
    // alg none with the original payload, and a body swapped under a valid signature.
    auto other = qb::signJwt({{"sub", "u2"}, {"exp", 2000}}, kSecret);
    std::string noneHeader = "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0";  // {"alg":"none","typ":"JWT"}
    // Takes what lies between the first and last dot. For "h.p.s" these stand at 1 and 3, so one
    // character is taken from index 2: "p".
    auto payloadOf = [](const std::string& t) { return t.substr(t.find('.') + 1, t.rfind('.') - t.find('.') - 1); };
    struct Case {
        std::string token, why;
    } cases[] = {
        {qb::signJwt({{"sub", "u1"}, {"exp", 2000}}, std::string(48, 'x')), "signature"},
        {good.substr(0, good.find('.')) + "." + payloadOf(other) + good.substr(dot), "signature"},
        {noneHeader + "." + payloadOf(good) + ".", "algorithm"},
        {noneHeader + "." + payloadOf(good) + good.substr(dot), "algorithm"},
        {"abc", "malformed"},
        {"a.b.c.d", "malformed"},
        {good + "x", "signature"},
        {good.substr(0, dot) + ".!!!", "malformed"},
        {qb::signJwt({{"sub", "u1"}}, kSecret), "expiry"},
    };
    // The clock stands at 1000 and the tokens that carry an exp have 2000, so none of them is
    // refused for age. The last case has no exp at all and must be refused for that, although its
    // signature is right.
    for (auto& c : cases) {
        std::string why;
        EXPECT_FALSE(qb::verifyJwt(c.token, kSecret, at(1000), &why)) << c.token;
        EXPECT_EQ(why, c.why) << c.token;
    }
}

qb::App appWithKeys() {
    qb::App app;
    app.config.jwtSecret = kSecret;
    app.config.publishableKey = "sb_publishable_x";
    app.config.serviceKey = "sb_secret_y";
    // Second 1000 makes an exp of 2000 still live and an exp of 10 long past in the tests below.
    app.now = [] { return at(1000); };
    return app;
}

httplib::Request request(const std::string& apikey, const std::string& authorization) {
    httplib::Request r;
    // An empty argument leaves the header out, so "" in a case means not sent and not sent empty.
    if (!apikey.empty()) r.set_header("apikey", apikey);
    if (!authorization.empty()) r.set_header("Authorization", authorization);
    return r;
}

// The apikey header alone gives a role, but a bearer value overrides it: with the publishable key
// in apikey, the service key as bearer gives service_role and a signed user token gives that
// token's role.
TEST(Authenticate, RolesFromKeysAndTokens) {
    auto app = appWithKeys();
    auto user = qb::signJwt({{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}}, kSecret);
    EXPECT_EQ(qb::authenticate(app, request("sb_publishable_x", "")).role, "anon");
    EXPECT_EQ(qb::authenticate(app, request("sb_publishable_x", "Bearer sb_publishable_x")).role, "anon");
    EXPECT_EQ(qb::authenticate(app, request("sb_publishable_x", "Bearer sb_secret_y")).role, "service_role");
    auto caller = qb::authenticate(app, request("sb_publishable_x", "Bearer " + user));
    EXPECT_EQ(caller.role, "authenticated");
    EXPECT_EQ(caller.userId().value_or(""), "u1");
}

TEST(Authenticate, RefusesWith401) {
    auto app = appWithKeys();
    // The code tells the stages apart. A missing, wrong or shortened apikey fails first and
    // carries no code; a bad bearer value gives PGRST301, and an expired token PGRST303. A
    // correctly signed token is still refused if it claims service_role or has no sub.
    struct Case {
        std::string apikey, authorization, code;
    } cases[] = {
        {"", "", ""},
        {"wrong", "", ""},
        {"sb_publishable_", "", ""},
        {"sb_publishable_x", "Bearer junk", "PGRST301"},
        {"sb_publishable_x", "Basic abc", "PGRST301"},
        {"sb_publishable_x", "Bearer " + qb::signJwt({{"sub", "u"}, {"role", "authenticated"}, {"exp", 10}}, kSecret),
         "PGRST303"},
        {"sb_publishable_x", "Bearer " + qb::signJwt({{"sub", "u"}, {"role", "service_role"}, {"exp", 2000}}, kSecret),
         "PGRST301"},
        {"sb_publishable_x", "Bearer " + qb::signJwt({{"role", "authenticated"}, {"exp", 2000}}, kSecret), "PGRST301"},
    };
    for (auto& c : cases) {
        try {
            qb::authenticate(app, request(c.apikey, c.authorization));
            ADD_FAILURE() << "accepted " << c.apikey << " / " << c.authorization;
        } catch (const qb::HttpError& e) {
            EXPECT_EQ(e.status, 401);
            // The default "" lets a body without a code match the cases that expect none.
            EXPECT_EQ(e.body.value("code", ""), c.code);
        }
    }
}

}  // namespace
