// The sign-in road in the desktop program: the real start-up and the real
// front end (built against the local test backend), with their own home and
// data folders. A confirmed user is made through the backend's admin API; the
// program signs in with the form, shows the shell (screenshots, also at the
// minimum width), signs out (the session leaves the store file), signs in
// again and is ended the way the system ends it; started again, it shows the
// shell without asking to sign in. Needs a display, a session bus and the
// test backend (QB_API_URL, QB_SERVICE_KEY): scripts/suites/55-desktop-app.sh.
#include "tests/support/files.h"
#include "test_server.h"

#include <curl/curl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string random_hex(int bytes) {
    std::random_device rd;
    std::string out;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < bytes; ++i) {
        unsigned v = rd() & 0xff;
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// One request to the local backend with the service key; the HTTP status (0
// when there was no answer) and the answer's body.
struct ServiceAnswer {
    CURLcode rc = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    bool ok() const { return rc == CURLE_OK && status >= 200 && status < 300; }
};

ServiceAnswer service_request(const std::string& path, const std::string* post_body = nullptr) {
    ServiceAnswer answer;
    const std::string url = env("QB_API_URL") + path;
    const std::string key = env("QB_SERVICE_KEY");
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("apikey: " + key).c_str());
    headers = curl_slist_append(headers, ("Authorization: Bearer " + key).c_str());
    if (post_body) headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (post_body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    answer.rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// The error text of a failed request to `what`, or nothing when it succeeded.
std::optional<std::string> service_error(const ServiceAnswer& answer, const std::string& what) {
    if (answer.rc != CURLE_OK) return what + " unreachable: " + curl_easy_strerror(answer.rc);
    if (!answer.ok()) return what + " answered " + std::to_string(answer.status) + ": " + answer.body;
    return std::nullopt;
}

// Creates a user whose e-mail address is already confirmed (its id in *id);
// an error text on failure.
std::optional<std::string> create_confirmed_user(const std::string& email, const std::string& password,
                                                 std::string* id = nullptr) {
    const std::string body = json{{"email", email}, {"password", password}, {"email_confirm", true}}.dump();
    const ServiceAnswer answer = service_request("/auth/v1/admin/users", &body);
    if (auto err = service_error(answer, "admin API")) return err;
    if (id) {
        json user = json::parse(answer.body, nullptr, false);
        if (!user.is_object() || !user["id"].is_string()) return "admin API answered without a user id: " + answer.body;
        *id = user["id"].get<std::string>();
    }
    return std::nullopt;
}

// Rows of a table as the service role reads them (row policies bypassed);
// null on failure.
json service_select(const std::string& table, const std::string& query) {
    const ServiceAnswer answer = service_request("/rest/v1/" + table + "?" + query);
    if (answer.rc != CURLE_OK || answer.status != 200) return nullptr;
    return json::parse(answer.body, nullptr, false);
}

// Adds rows to a table as the service role; an error text on failure.
std::optional<std::string> service_insert(const std::string& table, const json& rows) {
    const std::string body = rows.dump();
    return service_error(service_request("/rest/v1/" + table, &body), "table API");
}

// Today's date in local time, as the program writes snapshot dates.
std::string local_today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

using qb::test::Sandbox;

struct RoadRun {
    json result;  // what the program saw, null if it never said
    std::optional<int> exit_status;
};

// The program's environment for a road in `box`.
gchar** road_env(const Sandbox& box, const std::vector<std::pair<std::string, std::string>>& extra) {
    gchar** envp = g_get_environ();
    for (const auto& [k, v] : box.env()) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
    for (const auto& [k, v] : extra) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
    return g_environ_setenv(envp, "QB_APP_E2E_SHOTS", QB_APP_E2E_ARTIFACTS, TRUE);
}

// A GET without following redirects: the status and the Location header.
std::pair<long, std::string> http_get(const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    long status = 0;
    std::string location;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* where = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &where);
        location = where ? where : "";
    }
    curl_easy_cleanup(curl);
    return {status, status == 200 ? body : location};
}

// The deep link a reset mail to `email` sends the browser to: the mail's link,
// followed once (the backend answers with a redirect to quillarbent://...).
std::optional<std::string> reset_deep_link(const std::string& email) {
    char* escaped = curl_easy_escape(nullptr, email.c_str(), 0);
    const std::string sink = env("QB_API_URL") + "/dev/mail?email=" + escaped;
    curl_free(escaped);
    for (int i = 0; i < 100; ++i) {
        auto [status, body] = http_get(sink);
        json mails = status == 200 ? json::parse(body, nullptr, false) : json();
        if (mails.is_array() && !mails.empty() && !mails.back()["links"].empty()) {
            auto [code, location] = http_get(mails.back()["links"][0].get<std::string>());
            if (code == 303 && location.rfind("quillarbent://", 0) == 0) return location;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// A later launch of the program with `args`, in `box`; its exit status.
std::optional<int> launch_again(const Sandbox& box, const std::vector<std::string>& args) {
    std::vector<std::string> argv_s{QB_APP_E2E_HOST};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar** envp = road_env(box, {});
    gint status = -1;
    GError* error = nullptr;
    const bool ran =
        g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_strfreev(envp);
    g_clear_error(&error);
    if (!ran) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program on one road; once it has reported, ends it with SIGTERM
// (an orderly quit) and collects its exit status. `on_line` sees every other
// line the program prints.
RoadRun run_road(const Sandbox& box, const std::string& road, const std::string& email, const std::string& password,
                 const std::vector<std::pair<std::string, std::string>>& extra = {},
                 const std::function<void(const std::string&)>& on_line = {}, const std::string& program = "") {
    RoadRun out;
    std::vector<std::string> argv_s{program.empty() ? QB_APP_E2E_HOST : program};
    std::vector<char*> argv{argv_s[0].data(), nullptr};
    auto vars = extra;
    vars.insert(vars.end(),
                {{"QB_APP_E2E_ROAD", road}, {"QB_APP_E2E_EMAIL", email}, {"QB_APP_E2E_PASSWORD", password}});
    gchar** envp = road_env(box, vars);
    GPid pid = 0;
    int out_fd = -1;
    GError* error = nullptr;
    const bool started = g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                  nullptr, &pid, nullptr, &out_fd, nullptr, &error);
    g_strfreev(envp);
    if (!started) {
        ADD_FAILURE() << "cannot start the program: " << (error ? error->message : "");
        g_clear_error(&error);
        return out;
    }

    // Read until the "@result" line, the end of output, or a guard against hangs.
    std::string buf;
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    while (out.result.is_null() && Clock::now() < deadline) {
        pollfd p{out_fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(out_fd, chunk, sizeof(chunk));
        if (n <= 0) break;
        buf.append(chunk, static_cast<size_t>(n));
        for (auto nl = buf.find('\n'); nl != std::string::npos; nl = buf.find('\n')) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (line.rfind("@result ", 0) == 0)
                out.result = json::parse(line.substr(8), nullptr, false);
            else if (on_line)
                on_line(line);
        }
    }
    ::kill(pid, out.result.is_null() ? SIGKILL : SIGTERM);
    int st = 0;
    const auto exit_deadline = Clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid, &st, WNOHANG) != pid) {
        if (Clock::now() > exit_deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    out.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ::close(out_fd);
    return out;
}

bool store_holds_session(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str().find("refresh_token") != std::string::npos;
}

TEST(DesktopSignIn, SignInOutAndTheSessionSurvivesARestart) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "desktop-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    auto err = create_confirmed_user(email, password);
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    RoadRun first = run_road(box, "first", email, password);
    ASSERT_TRUE(first.result.is_object()) << "the program reported nothing";
    const json& r = first.result;
    EXPECT_TRUE(r["error"].is_null()) << r["error"];
    EXPECT_EQ(r["storeAtStart"], false);
    EXPECT_EQ(r["sawSignIn"], true) << "the watch on the sign-in form did not run";
    EXPECT_EQ(r["storeAfterSignIn"], true);
    // At the minimum width the shell switches to its narrow frame.
    EXPECT_EQ(r["narrow"]["width"], 320) << r["narrow"];
    EXPECT_EQ(r["narrow"]["frame"], "narrow") << r["narrow"];
    EXPECT_EQ(r["narrow"]["sidebar"], false) << r["narrow"];
    EXPECT_EQ(r["narrow"]["bottomNav"], true) << r["narrow"];
    EXPECT_EQ(r["narrow"]["overflowX"], false) << "the shell is wider than a 320 px window";
    EXPECT_EQ(r["storeAfterSignOut"], false) << "signing out left the session in the store file";
    EXPECT_EQ(r["storeAfterSecondSignIn"], true);
    for (const char* shot : {"app-signed-in-shell", "app-signed-in-shell-320", "app-signed-out"}) {
        EXPECT_TRUE(r["shots"].contains(shot)) << shot;
        EXPECT_EQ(r["shots"][shot]["blank"], false) << shot;
    }
    EXPECT_EQ(r["shots"]["app-signed-in-shell-320"].value("width", 0), 320);
    EXPECT_EQ(first.exit_status, 0);
    // The orderly quit kept the session.
    EXPECT_TRUE(store_holds_session(box.store_file()));

    RoadRun again = run_road(box, "restart", email, password);
    ASSERT_TRUE(again.result.is_object()) << "the program reported nothing after the restart";
    const json& a = again.result;
    EXPECT_TRUE(a["error"].is_null()) << a["error"];
    EXPECT_EQ(a["storeAtStart"], true);
    EXPECT_EQ(a["sawSignIn"], false) << "the restarted program showed the sign-in form";
    EXPECT_EQ(a["restored"]["sidebar"], true) << a["restored"];
    EXPECT_EQ(a["shots"]["app-restored-shell"]["blank"], false);
    EXPECT_EQ(again.exit_status, 0);
}

// Sign-out after a password reset: sign out, ask for a reset mail, open its
// link (a second launch hands it to the running program), set a new
// password, and sign out from the dashboard; then the new password works.
TEST(DesktopSignIn, SignOutAfterAPasswordResetSignsOut) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "reset-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    const std::string next = "pw-" + random_hex(12);
    auto err = create_confirmed_user(email, password);
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    std::optional<std::string> link;
    std::optional<int> handed_over;
    RoadRun run =
        run_road(box, "reset", email, password, {{"QB_APP_E2E_NEW_PASSWORD", next}}, [&](const std::string& line) {
            if (line != "@mail-sent") return;
            link = reset_deep_link(email);
            if (link) handed_over = launch_again(box, {*link});
        });
    ASSERT_TRUE(link.has_value()) << "no reset mail with a link to the program";
    EXPECT_EQ(handed_over, 0) << "the second launch did not hand the link over";
    ASSERT_TRUE(run.result.is_object()) << "the program reported nothing";
    const json& r = run.result;
    EXPECT_TRUE(r["error"].is_null()) << r["error"];
    EXPECT_EQ(r["storeAfterFirstSignOut"], false);
    EXPECT_EQ(r["resetPath"], "/reset-password");
    EXPECT_EQ(r["storeAfterResetSignOut"], false) << "signing out after the reset left the session in the store file";
    EXPECT_EQ(r["storeAfterNewSignIn"], true);
    EXPECT_EQ(run.exit_status, 0);
}

// A damaged session file does not lock the user out: it is kept aside, and
// signing in works and writes a sound file.
TEST(DesktopSignIn, ADamagedSessionFileIsKeptAsideAndSignInWorks) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "damaged-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    auto err = create_confirmed_user(email, password);
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    const std::string damaged = "{\"sb-127-auth-token\": \"{\\\"access_token\\\": \\\"cut";  // cut short
    fs::create_directories(box.store_file().parent_path());
    std::ofstream(box.store_file()) << damaged;
    RoadRun run = run_road(box, "sign-in", email, password);
    ASSERT_TRUE(run.result.is_object()) << "the program reported nothing";
    EXPECT_TRUE(run.result["error"].is_null()) << run.result["error"];
    EXPECT_EQ(run.result["storeAfterSignIn"], true);
    EXPECT_TRUE(json::parse(qb::test::slurp(box.store_file()), nullptr, false).is_object());
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(box.store_file().parent_path()))
        if (e.path().filename().string().starts_with("supabase-auth.json.damaged-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(qb::test::slurp(aside[0]), damaged);
}

// The tray's "Capture Snapshot Now" with the schedule off: the hidden main
// window comes back and the backend holds exactly one snapshot, today's.
TEST(DesktopTray, SnapshotEntryShowsMainAndAddsTodaysRow) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "tray-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    std::string user_id;
    auto err = create_confirmed_user(email, password, &user_id);
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    RoadRun run = run_road(box, "tray-snapshot", email, password, {{"QB_APP_E2E_USER_ID", user_id}});
    ASSERT_TRUE(run.result.is_object()) << "the program reported nothing";
    const json& r = run.result;
    EXPECT_TRUE(r["error"].is_null()) << r["error"];
    EXPECT_EQ(r["before"]["rows"], 0) << r["before"];
    EXPECT_EQ(r["hiddenBefore"], true);
    EXPECT_EQ(r["shownAfter"], true) << "the tray entry did not show the main window";
    EXPECT_EQ(r["after"]["rows"], 1) << r["after"];
    for (const char* shot : {"app-balance-log-empty", "app-balance-log-tray-snapshot"})
        EXPECT_EQ(r["shots"][shot]["blank"], false) << shot;
    EXPECT_EQ(run.exit_status, 0);

    const json rows = service_select("daily_snapshots", "select=snapshot_date&user_id=eq." + user_id);
    ASSERT_TRUE(rows.is_array()) << rows;
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["snapshot_date"], local_today());
}

// The update road against a local HTTPS server with throw-away keys and
// certificate authority: the package is a second build of the test program
// that reports a higher version (QB_APP_E2E_NEXT_HOST, built by the suite).
class DesktopUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
            GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
        if (env("QB_APP_E2E_NEXT_HOST").empty() || env("QB_APP_E2E_NEXT_VERSION").empty())
            GTEST_SKIP() << "needs the new build (QB_APP_E2E_NEXT_HOST, QB_APP_E2E_NEXT_VERSION)";
        const std::string make =
            std::string("sh '") + QB_UPDATE_MAKE_FIXTURES + "' '" + fixtures_.path().string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << "cannot make the update fixtures";
        ::setenv("QB_UPDATE_FIXTURES", fixtures_.path().c_str(), 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        version_ = env("QB_APP_E2E_NEXT_VERSION");
        package_ = qb::update::test::readFile(env("QB_APP_E2E_NEXT_HOST"));
        const fs::path copy = fixtures_.path() / "next.bin";
        std::ofstream(copy, std::ios::binary) << package_;
        const std::string sign = "minisign -S -s '" + (fixtures_.path() / "key.sec").string() + "' -m '" +
                                 copy.string() + "' -x '" + (fixtures_.path() / "next.minisig").string() +
                                 "' -t 'quillarbent " + version_ + "' >/dev/null";
        ASSERT_EQ(std::system(sign.c_str()), 0) << "cannot sign the new build";
        signature_ = qb::update::test::fixture("next.minisig");

        email_ = "update-" + random_hex(6) + "@example.test";
        password_ = "pw-" + random_hex(12);
        auto err = create_confirmed_user(email_, password_);
        ASSERT_EQ(err, std::nullopt) << *err;

        // The installed program: a copy the update may replace.
        program_ = box_.root() / "bin" / "quillarbent";
        fs::create_directories(program_.parent_path());
        fs::copy_file(QB_APP_E2E_HOST, program_);
        fs::permissions(program_, fs::perms::owner_all);
    }

    // Serves the manifest and `served` as the package until the test ends.
    void serve(std::string served) {
        server_ = std::make_unique<qb::update::test::TestServer>("server.crt", "server.key");
        const json manifest = {{"version", version_},
                               {"notes", "## Faster start\n\nThe Dashboard opens sooner.\n\n<script>alert(1)</script>"},
                               {"pub_date", "2026-12-01T10:00:00Z"},
                               {"platforms",
                                {{"linux-x86_64",
                                  {{"url", server_->url("/quillarbent-" + version_)},
                                   {"signature", qb::update::test::toBase64(signature_)}}}}}};
        server_->http().Get("/latest.json", [manifest](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest.dump(), "application/json");
        });
        server_->http().Get("/quillarbent-" + version_,
                            [served = std::move(served)](const httplib::Request&, httplib::Response& res) {
                                res.set_content(served, "application/octet-stream");
                            });
    }

    // The update road; "@step" lines land in `steps`.
    RoadRun run(std::vector<json>& steps) {
        const std::vector<std::pair<std::string, std::string>> settings = {
            {"QB_APP_E2E_UPDATE_ENDPOINT", server_->url("/latest.json")},
            {"QB_APP_E2E_UPDATE_PUBKEY", qb::update::test::toBase64(qb::update::test::fixture("key.pub"))},
            {"QB_APP_E2E_UPDATE_CA", (fixtures_.path() / "ca.crt").string()}};
        return run_road(
            box_, "update", email_, password_, settings,
            [&](const std::string& line) {
                if (line.rfind("@step ", 0) == 0) steps.push_back(json::parse(line.substr(6), nullptr, false));
            },
            program_.string());
    }

    std::string installed() const { return qb::update::test::readFile(program_); }

    qb::test::TempDir fixtures_;
    Sandbox box_;
    fs::path program_;
    std::string version_, package_, signature_, email_, password_;
    std::unique_ptr<qb::update::test::TestServer> server_;
};

TEST_F(DesktopUpdate, ATamperedPackageIsRefusedWithTheErrorShownAndTheProgramUnchanged) {
    std::string tampered = package_;
    tampered[tampered.size() / 2] ^= 0x20;
    serve(tampered);
    const std::string before = installed();
    std::vector<json> steps;
    RoadRun r = run(steps);
    ASSERT_TRUE(r.result.is_object()) << "the program reported nothing";
    EXPECT_TRUE(r.result["error"].is_null()) << r.result["error"];
    EXPECT_NE(r.result["offer"].get<std::string>().find("Update Available — v" + version_), std::string::npos)
        << r.result["offer"];
    const json& after = r.result["afterUpdate"];
    ASSERT_TRUE(after["error"].is_string()) << after;
    EXPECT_NE(after["error"].get<std::string>().find("ignature"), std::string::npos) << after;
    EXPECT_NE(after["update"].get<std::string>().find("Update Now"), std::string::npos) << "the offer stays: " << after;
    EXPECT_EQ(r.result["shots"]["app-update-refused"]["blank"], false);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(installed() == before) << "the refused package changed the installed program";
}

TEST_F(DesktopUpdate, UpdateNowRestartsAsTheNewVersionAndShowsItsNotesOnce) {
    serve(package_);
    std::vector<json> steps;
    RoadRun r = run(steps);
    ASSERT_TRUE(r.result.is_object()) << "the program reported nothing; steps: " << json(steps);
    EXPECT_TRUE(r.result["error"].is_null()) << r.result;
    ASSERT_EQ(steps.size(), 2u) << json(steps);
    EXPECT_NE(steps[0]["offer"].get<std::string>().find("Update Available — v" + version_), std::string::npos)
        << steps[0];
    EXPECT_NE(steps[1]["afterUpdate"]["update"].get<std::string>().find("Restarting shortly"), std::string::npos)
        << steps[1];
    // The program that answered is the new build, which showed the notes once.
    const std::string notes = r.result["whatsNew"].is_string() ? r.result["whatsNew"].get<std::string>() : "";
    EXPECT_NE(notes.find("What's New in v" + version_), std::string::npos) << notes;
    EXPECT_NE(notes.find("Faster start"), std::string::npos) << notes;
    EXPECT_NE(notes.find("<script>alert(1)</script>"), std::string::npos) << "raw HTML shows as text: " << notes;
    EXPECT_TRUE(r.result["afterReload"]["whatsNew"].is_null()) << r.result["afterReload"];
    EXPECT_NE(r.result["afterReload"]["version"].get<std::string>().find(version_), std::string::npos)
        << r.result["afterReload"];
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(installed() == package_) << "the installed program is not the new build";
}

// The tray's companion entry opens the companion on top; a stakes choice
// made there shows in the main window, and a note written there is listed
// under the companion's "This session".
TEST(DesktopCompanion, TrayOpensItOnTopAndItFollowsTheMainWindow) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "companion-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    auto err = create_confirmed_user(email, password);
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    RoadRun run = run_road(box, "companion", email, password);
    ASSERT_TRUE(run.result.is_object()) << "the program reported nothing";
    const json& r = run.result;
    EXPECT_TRUE(r["error"].is_null()) << r["error"];
    EXPECT_EQ(r["companionOnTop"], true);
    // the stakes chosen in the companion are the ones the main window's quick note shows
    EXPECT_EQ(r["main"]["stakes"], r["pickedStakes"]) << r;
    ASSERT_TRUE(r["main"].is_object()) << r;
    EXPECT_NE(r["main"].value("toast", std::string()).find("Note saved on Desk Villain"), std::string::npos)
        << r["main"];
    EXPECT_EQ(r["companion"]["session"], true) << r["companion"];
    ASSERT_TRUE(r["companion"]["rows"].is_array()) << r["companion"];
    ASSERT_FALSE(r["companion"]["rows"].empty()) << r["companion"];
    EXPECT_NE(r["companion"]["rows"][0].get<std::string>().find("Desk Villain"), std::string::npos) << r["companion"];
    for (const char* shot : {"app-companion-main", "app-companion"}) {
        EXPECT_TRUE(r["shots"].contains(shot)) << shot;
        EXPECT_EQ(r["shots"][shot]["blank"], false) << shot;
    }
    EXPECT_EQ(run.exit_status, 0);
}

// A live cash session popped out: the timer window opens on top, a second
// Pop-out focuses the same window, and its End Session brings the hidden main
// window back with the End Session dialog open; saving there writes the
// session and closes the timer window.
TEST(DesktopLiveSession, PopOutTimerEndsTheSessionInMain) {
    if (env("QB_API_URL").empty() || env("QB_SERVICE_KEY").empty())
        GTEST_SKIP() << "needs the test backend (QB_API_URL, QB_SERVICE_KEY)";
    const std::string email = "timer-" + random_hex(6) + "@example.test";
    const std::string password = "pw-" + random_hex(12);
    std::string user_id;
    auto err = create_confirmed_user(email, password, &user_id);
    ASSERT_EQ(err, std::nullopt) << *err;
    const std::string site_name = "Felt Room";
    err = service_insert("poker_sites", json::array({{{"user_id", user_id},
                                                      {"name", site_name},
                                                      {"slug", "felt-room"},
                                                      {"color", "#dc2626"},
                                                      {"starting_balance", 1000}}}));
    ASSERT_EQ(err, std::nullopt) << *err;

    Sandbox box;
    RoadRun run = run_road(box, "timer", email, password, {{"QB_APP_E2E_SITE", site_name}});
    ASSERT_TRUE(run.result.is_object()) << "the program reported nothing";
    const json& r = run.result;
    EXPECT_TRUE(r["error"].is_null()) << r;
    const json& win = r["timerWindow"];
    EXPECT_EQ(win["title"], "Session Timer") << win;
    EXPECT_EQ(win["visible"], true) << win;
    EXPECT_EQ(win["onTop"], true) << win;
    EXPECT_EQ(win["keptAbove"], true) << "the window system does not keep the timer window above others: " << win;
    EXPECT_EQ(win["width"], 320) << win;
    EXPECT_EQ(win["height"], 250) << win;
    EXPECT_EQ(r["timerFirst"]["path"], "/timer") << r["timerFirst"];
    EXPECT_NE(r["timerFirst"].value("text", std::string()).find(site_name), std::string::npos) << r["timerFirst"];

    // The second Pop-out focused the window it had opened, page and all.
    EXPECT_EQ(r["mainFocusedBefore"], true);
    EXPECT_EQ(r["timerFocusedAgain"], true) << "the second Pop-out did not focus the timer window";
    EXPECT_EQ(r["timerAgain"]["mark"], r["timerFirst"]["mark"]) << "the timer window was opened afresh";
    EXPECT_EQ(r["labels"], json::array({"main", "timer"})) << r["labels"];

    EXPECT_EQ(r["mainHiddenBefore"], true);
    EXPECT_EQ(r["mainShown"], true) << "End Session in the timer window did not show and focus the main window";
    EXPECT_EQ(r["endDialogOnScreen"], true) << "the main window kept its old picture without the End Session dialog";
    EXPECT_EQ(r["endDialog"]["path"], "/sessions") << r["endDialog"];
    EXPECT_NE(r["endDialog"].value("title", std::string()).find(site_name), std::string::npos) << r["endDialog"];
    EXPECT_EQ(r["endDialog"]["state"], json::object()) << "the request stayed in the history: " << r["endDialog"];
    EXPECT_EQ(r["ended"]["cardGone"], true) << r["ended"];
    EXPECT_EQ(r["timerClosed"], true) << "the timer window stayed open after the session ended";
    EXPECT_EQ(r["labelsAfter"], json::array({"main"})) << r["labelsAfter"];
    for (const char* shot : {"app-timer-end-dialog", "app-timer-window"}) {
        EXPECT_TRUE(r["shots"].contains(shot)) << shot;
        EXPECT_EQ(r["shots"][shot]["blank"], false) << shot;
    }
    EXPECT_EQ(r["shots"]["app-timer-window"].value("width", 0), 320);
    EXPECT_EQ(run.exit_status, 0);

    // The ending balance reached the backend as the session's one row.
    const json rows = service_select("sessions", "select=ending_balance,game_type&user_id=eq." + user_id);
    ASSERT_TRUE(rows.is_array()) << rows;
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["ending_balance"], 1070) << rows;
    EXPECT_EQ(rows[0]["game_type"], "cash") << rows;
}

}  // namespace
