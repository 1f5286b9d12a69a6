/*
 * Checks that settings come out right from command-line flags and environment variables, and that
 * bad input is refused with a message naming the culprit. The tests start from a complete
 * environment map and go through one helper, which gives the parser a lookup into that map, so the
 * process's real environment plays no part. The refusal test then spoils one thing per case, a
 * flag or a variable, so a failure has a single cause.
 */
#include "server.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// These five variables are enough for a parse with no flags to succeed, so a test can add or drop
// one and know what changed the result.
std::map<std::string, std::string> fullEnv() {
    return {{"QB_PG_AUTHENTICATOR_PASSWORD", "a"},
            {"QB_PG_SERVER_PASSWORD", "b"},
            {"QB_JWT_SECRET", std::string(40, 'x')},
            {"QB_PUBLISHABLE_KEY", "pub"},
            {"QB_SERVICE_KEY", "svc"}};
}

qb::Config parse(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    // nullptr means the variable is unset, as with getenv. The pointer otherwise points into the
    // map's own string, so env must stay alive and unchanged during the parse.
    return qb::parseConfig(args, [&](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Config, FlagsAndEnvironment) {
    auto env = fullEnv();
    env["QB_PG_PORT"] = "5999";
    auto c = parse({"--port", "5000", "--dev", "--max-rows", "50", "--access-token-ttl", "60", "--data", "/tmp/x",
                    "--auto-confirm", "--refresh-reuse-seconds", "0", "--signed-url-min-seconds", "0"},
                   env);
    EXPECT_EQ(c.refreshReuseInterval, 0);
    EXPECT_EQ(c.signedUrlMinSeconds, 0);
    // With no flags the values are 10 and 1, which shows that the explicit 0 above is kept and not
    // taken for a missing value.
    EXPECT_EQ(parse({}, fullEnv()).refreshReuseInterval, 10);
    EXPECT_EQ(parse({}, fullEnv()).signedUrlMinSeconds, 1);
    EXPECT_EQ(c.port, 5000);
    EXPECT_TRUE(c.dev);
    EXPECT_TRUE(c.autoConfirm);
    EXPECT_EQ(c.maxRows, 50);
    EXPECT_EQ(c.accessTokenTtl, 60);
    EXPECT_EQ(c.dataDir, "/tmp/x");
    EXPECT_EQ(c.pgPort, 5999);
    EXPECT_EQ(c.serviceKey, "svc");
}

TEST(Config, RefusesBadInput) {
    struct Case {
        std::vector<std::string> args;
        std::string dropEnv;
        std::string expect;
    } cases[] = {
        {{"--port", "abc"}, "", "--port"},
        {{"--port", "70000"}, "", "--port"},
        {{"--max-rows", "0"}, "", "--max-rows"},
        {{"--refresh-reuse-seconds", "-1"}, "", "--refresh-reuse-seconds"},
        {{"--signed-url-min-seconds", "x"}, "", "--signed-url-min-seconds"},
        {{}, "QB_PG_SERVER_PASSWORD", "QB_PG_SERVER_PASSWORD"},
        {{"--port"}, "", "needs a value"},
        {{"--bogus"}, "", "unknown option"},
        {{}, "QB_JWT_SECRET", "QB_JWT_SECRET"},
        {{}, "QB_SERVICE_KEY", "QB_SERVICE_KEY"},
    };
    for (auto& c : cases) {
        auto env = fullEnv();
        // An empty dropEnv leaves the environment complete, so only the flags can be at fault.
        if (!c.dropEnv.empty()) env.erase(c.dropEnv);
        try {
            parse(c.args, env);
            ADD_FAILURE() << "accepted " << c.expect;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
            // The message never carries a secret's value.
            EXPECT_EQ(std::string(e.what()).find("svc"), std::string::npos);
        }
    }
}

}  // namespace
