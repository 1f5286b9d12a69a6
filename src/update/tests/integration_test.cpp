// The update flow against local HTTPS servers on 127.0.0.1: one with a
// certificate from the test authority the client trusts, one with a
// self-signed certificate it does not.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fixtures.h"
#include "connect_proxy.h"
#include "test_server.h"
#include "test_site.h"
#include "update/error.h"
#include "update/updater.h"

namespace qb::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::fixture;
using test::fixtureDir;
using test::TestServer;

// Runs the updater's check and its download and install against in-process servers, then inspects
// the program file, its folder and the temp root. A test publishes a manifest with serveManifest()
// or builds an offer directly with offerFor(), and install() records the messages and acknowledges
// chunks. Handlers run while the test thread is blocked in the client, so the manifest text and
// the acknowledged byte count are shared under one mutex. Failure tests look for a piece of the
// error text and then confirm that nothing on disk changed.
constexpr std::size_t kChunk = 1000;

// Gives each test its own install site and three servers. The two with unacceptable certificates
// serve the same manifest and package as the good one, so a refusal there can only come from the
// certificate.
class UpdaterIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        package_ = fixture("package.bin");
        root_ = site_.root;
        program_ = site_.program;
        routes();
    }

    // The handlers capture this and read package_ and manifest_ when a request arrives, so a test
    // can publish another manifest at any time without registering routes again.
    void routes() {
        auto& s = server_.http();
        s.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        s.Get("/package", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package_, "application/octet-stream");
        });
        // Used with script.minisig, so the signature passes and the executable check is what
        // refuses the file.
        s.Get("/script", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(fixture("script.bin"), "application/octet-stream");
        });
        s.Get("/tampered", [this](const httplib::Request&, httplib::Response& res) {
            std::string bytes = package_;
            // Flips one bit and keeps the length, so the transfer looks complete and only the
            // signature check can notice.
            bytes[2000] ^= 1;
            res.set_content(bytes, "application/octet-stream");
        });
        // Chunked, one 1,000-byte chunk at a time: the next chunk goes out only
        // after the client has reported the previous one.
        s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    // For the 3000-byte package the provider runs at offsets 0, 1000 and 2000, and
                    // the call at 3000 ends the body.
                    if (offset >= package_.size()) {
                        sink.done();
                        return true;
                    }
                    {
                        std::unique_lock lock(mutex_);
                        // The offset equals the bytes already sent. The first chunk passes at
                        // once, and the one at offset 1000 waits until 1000 bytes are
                        // acknowledged. The ten-second limit keeps a client that stops reporting
                        // from blocking the handler for good.
                        ackCv_.wait_for(lock, std::chrono::seconds(10), [&] { return acked_ >= offset; });
                    }
                    sink.write(package_.data() + offset, std::min(kChunk, package_.size() - offset));
                    return true;
                });
        });
        s.Get("/cut", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(package_.size(), "application/octet-stream",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The header promised the full package size, but only the
                                         // first 1000 bytes were sent, so the client can tell from
                                         // the length that the body is short.
                                         if (offset > 0) return false;  // drops the connection
                                         sink.write(package_.data(), kChunk);
                                         return true;
                                     });
        });
        s.Get("/cut-chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // No length was announced here, so the missing end
                                                 // of the chunked body is the only sign that data was
                                                 // lost.
                                                 if (offset > 0) return false;
                                                 sink.write(package_.data(), kChunk);
                                                 return true;
                                             });
        });
        s.Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server_.plainUrl("/package"));
        });
        s.Get("/to-https",
              [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(server_.url("/package")); });
        s.Get("/latest-to-http", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server_.plainUrl("/latest.json"));
        });
        for (TestServer* other : {&rogue_, &misnamed_}) {
            other->http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                res.set_content(manifest_, "application/json");
            });
            other->http().Get("/package", [this](const httplib::Request&, httplib::Response& res) {
                res.set_content(package_, "application/octet-stream");
            });
        }
    }

    // The signature file is wrapped in Base64 here, whereas offerFor() puts its plain text into
    // the offer.
    static json manifestFor(const std::string& version, const std::string& url, const std::string& sigFile) {
        return json{{"version", version},
                    {"notes", "Faster imports.\n\n- one\n- two"},
                    {"pub_date", "2026-12-01T10:00:00Z"},
                    {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", test::toBase64(fixture(sigFile))}}}}}};
    }

    void serveManifest(const json& doc) {
        std::lock_guard lock(mutex_);
        manifest_ = doc.dump();
    }

    // An empty endpoint selects the good server's manifest, which lets the case tables leave that
    // column blank.
    UpdaterSettings settings(const std::string& endpoint = {}) {
        return test::testSettings(endpoint.empty() ? server_.url("/latest.json") : endpoint, site_);
    }

    // The replacer is pointed at the program inside the test site, so an install never touches the
    // test binary itself.
    Updater updater(const std::string& endpoint = {}) {
        return Updater(settings(endpoint), std::make_shared<ExecutableReplacer>(program_));
    }

    // Builds an offer without a manifest, so download tests can pair a URL with a signature that
    // does not belong to it. An empty sigFile gives an empty signature.
    UpdateOffer offerFor(const std::string& url, const std::string& sigFile) {
        UpdateOffer o;
        o.version = "0.5.0";
        o.currentVersion = "0.4.17";
        o.url = url;
        o.signature = sigFile.empty() ? std::string() : fixture(sigFile);
        return o;
    }

    // Runs a download, records its channel messages and acknowledges chunks.
    std::vector<json> install(const Updater& u, const UpdateOffer& offer) {
        std::vector<json> events;
        u.downloadAndInstall(offer, [&](const json& m) {
            events.push_back(m);
            if (m["event"] == "Progress") {
                std::lock_guard lock(mutex_);
                // Changed under the mutex that the chunk handler waits on, so the handler cannot
                // miss the wake-up between testing the count and going to sleep.
                acked_ += m["data"]["chunkLength"].get<std::size_t>();
                ackCv_.notify_all();
            }
            // Started is the first message, so a size of 2 means the first Progress and the folder
            // is inspected once per download.
            if (m["event"] == "Progress" && events.size() == 2) {
                // While downloading, the only thing in the temp root is one private folder.
                std::vector<fs::directory_entry> entries(fs::directory_iterator(root_ / "tmp"), {});
                EXPECT_EQ(entries.size(), 1u);
                if (!entries.empty()) {
                    struct stat st {};
                    ::stat(entries[0].path().c_str(), &st);
                    EXPECT_EQ(st.st_mode & 0777, 0700u);
                }
            }
        });
        return events;
    }

    void expectUntouched() {
        EXPECT_EQ(test::readFile(program_), "the running program");
        EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "a temporary file was left behind";
        std::vector<fs::directory_entry> entries(fs::directory_iterator(root_ / "app"), {});
        // The one expected entry is the program; a leftover staged file would make it two.
        EXPECT_EQ(entries.size(), 1u) << "a staged file was left beside the program";
    }

    void expectInstalled() {
        EXPECT_EQ(test::readFile(program_), package_);
        EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
        std::vector<fs::directory_entry> entries(fs::directory_iterator(root_ / "app"), {});
        EXPECT_EQ(entries.size(), 1u);
    }

    test::InstallSite site_;
    TestServer server_{"server.crt", "server.key"};
    TestServer rogue_{"rogue.crt", "rogue.key"};
    TestServer misnamed_{"misnamed.crt", "misnamed.key"};
    std::string package_;
    fs::path root_, program_;
    std::mutex mutex_;
    std::condition_variable ackCv_;
    // Sum of the reported chunk lengths. It keeps growing over several installs in one test unless
    // the test resets it.
    std::size_t acked_ = 0;
    std::string manifest_;
};

TEST_F(UpdaterIntegrationTest, ANewerVersionIsOffered) {
    serveManifest(manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"));
    auto offer = updater().check();
    ASSERT_TRUE(offer);
    json page = offer->toJson();
    // The whole object is compared, so this also shows that the package URL and signature stay out
    // of the page's data, and that notes and pub_date arrive as body and date.
    EXPECT_EQ(page, (json{{"version", "0.5.0"},
                          {"date", "2026-12-01T10:00:00Z"},
                          {"body", "Faster imports.\n\n- one\n- two"},
                          {"currentVersion", "0.4.17"}}));
}

TEST_F(UpdaterIntegrationTest, OnlyAStrictlyNewerVersionIsOffered) {
    // The running version is 0.4.17. By semantic versioning 0.4.17-rc.1 comes before it and build
    // metadata such as +rebuild does not count, while 0.4.18-beta.1 is newer because the patch
    // number is compared before the pre-release part.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0.4.17", false},       {"0.4.16", false}, {"0.4.17-rc.1", false}, {"0.4.17+rebuild", false},
        {"0.4.18-beta.1", true}, {"0.4.18", true},  {"1.0.0", true}};
    for (const auto& [version, offered] : cases) {
        serveManifest(manifestFor(version, server_.url("/package"), "package.ED.minisig"));
        EXPECT_EQ(updater().check().has_value(), offered) << version;
    }
}

TEST_F(UpdaterIntegrationTest, CheckFailuresNameTheirCause) {
    json noUrl = manifestFor("0.5.0", "", "package.ED.minisig");
    // Erasing the key tests a missing field, which is different from the empty string passed
    // above.
    noUrl["platforms"]["linux-x86_64"].erase("url");
    json noSig = manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig");
    noSig["platforms"]["linux-x86_64"].erase("signature");
    struct Case {
        std::string name;
        json manifest;
        std::string endpoint;
        std::string message;
    };
    // Each row has a single fault and is otherwise valid, so the expected text identifies the
    // check that refused it. The redirect row starts at an https address and becomes plain http
    // only at the second hop.
    const std::vector<Case> cases = {
        {"manifest without url", noUrl, "", "has no platforms.linux-x86_64.url"},
        {"manifest without signature", noSig, "", "has no platforms.linux-x86_64.signature"},
        {"http package url", manifestFor("0.5.0", server_.plainUrl("/package"), "package.ED.minisig"), "",
         "is not https"},
        {"http endpoint", manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"),
         server_.plainUrl("/latest.json"), "is not https"},
        {"endpoint redirects to http", manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"),
         server_.url("/latest-to-http"), "non-https"},
        {"untrusted certificate", manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"),
         rogue_.url("/latest.json"), "certificate is not trusted"},
        {"certificate for another host", manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"),
         misnamed_.url("/latest.json"), "certificate is not trusted"},
        {"missing manifest", manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"),
         server_.url("/nothing-here.json"), "HTTP 404"},
    };
    for (const auto& c : cases) {
        serveManifest(c.manifest);
        try {
            updater(c.endpoint).check();
            // Reached only when check() returns normally. It records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    expectUntouched();
}

TEST_F(UpdaterIntegrationTest, DownloadReportsProgressAndInstalls) {
    // Minisign marks pre-hashed signatures ED and the older direct ones Ed; both kinds must
    // install.
    for (const char* sig : {"package.ED.minisig", "package.Ed.minisig"}) {
        // The first pass leaves the new package in place, so the old program is written again
        // before the second.
        fs::remove(program_);
        std::ofstream(program_, std::ios::binary) << "the running program";
        // Starting from 0700 shows that the 0755 expected after the install is set by it and not
        // carried over from this file.
        fs::permissions(program_, fs::perms(0700));
        // The address redirects once within https, so the length in Started must be that of the
        // package and not of the redirect reply.
        auto events = install(updater(), offerFor(server_.url("/to-https"), sig));
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", 3000}}}}));
        EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
        std::size_t total = 0;
        // Skips the first and last messages: with five events, i runs from 1 to 3. How the body is
        // split depends on the client's reads, so only the sum of the lengths is fixed.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i]["event"], "Progress");
            EXPECT_GT(events[i]["data"]["chunkLength"].get<std::size_t>(), 0u);
            total += events[i]["data"]["chunkLength"].get<std::size_t>();
        }
        EXPECT_EQ(total, package_.size());
        expectInstalled();
    }
}

TEST_F(UpdaterIntegrationTest, ChunkedDownloadReportsEachChunk) {
    auto events = install(updater(), offerFor(server_.url("/chunked"), "package.ED.minisig"));
    // The exact split can be expected here because the server holds each chunk back until the
    // previous one is acknowledged, so two cannot merge into one read. 3000 bytes make three
    // chunks, and Started has no contentLength because a chunked reply does not announce one.
    const std::vector<json> expected = {
        {{"event", "Started"}, {"data", json::object()}},
        {{"event", "Progress"}, {"data", {{"chunkLength", 1000}}}},
        {{"event", "Progress"}, {"data", {{"chunkLength", 1000}}}},
        {{"event", "Progress"}, {"data", {{"chunkLength", 1000}}}},
        {{"event", "Finished"}},
    };
    EXPECT_EQ(events, expected);
    expectInstalled();
}

TEST_F(UpdaterIntegrationTest, CheckThenInstallEndToEnd) {
    serveManifest(manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"));
    // One updater does both steps, and the offer goes from check() to the install unchanged, which
    // covers the Base64 form of the signature in the manifest.
    Updater u = updater();
    auto offer = u.check();
    ASSERT_TRUE(offer);
    install(u, *offer);
    expectInstalled();
}

TEST_F(UpdaterIntegrationTest, BadDownloadsInstallNothing) {
    struct Case {
        std::string name;
        std::string url;
        std::string sigFile;
        std::string sigText;  // used instead of the file when set
        std::string message;
    };
    // Index 2 is the trusted comment line of a Minisign file. Editing it leaves the package
    // signature on the line before intact, so only the separate signature over the comment fails.
    const std::string ed = fixture("package.ED.minisig");
    const std::vector<Case> cases = {
        {"package changed", server_.url("/tampered"), "package.ED.minisig", "", "does not match its signature"},
        {"missing signature", server_.url("/package"), "", "", "not a Minisign signature"},
        {"another key", server_.url("/package"), "package.other.minisig", "", "signed with another key"},
        {"trusted comment edited", server_.url("/package"), "",
         test::withLine(ed, 2, "trusted comment: quillarbent 0.5.0 (edited)"), "trusted comment does not verify"},
        {"signed but not an executable", server_.url("/script"), "script.minisig", "", "not a Linux executable"},
        {"redirect to http", server_.url("/to-http"), "package.ED.minisig", "", "non-https"},
        {"http url", server_.plainUrl("/package"), "package.ED.minisig", "", "not https"},
        {"untrusted certificate", rogue_.url("/package"), "package.ED.minisig", "", "certificate is not trusted"},
        {"certificate for another host", misnamed_.url("/package"), "package.ED.minisig", "",
         "certificate is not trusted"},
        {"connection cut (length given)", server_.url("/cut"), "package.ED.minisig", "", "connection was cut"},
        {"connection cut (chunked)", server_.url("/cut-chunked"), "package.ED.minisig", "", "connection was cut"},
        {"missing package", server_.url("/nothing-here"), "package.ED.minisig", "", "HTTP 404"},
    };
    for (const auto& c : cases) {
        UpdateOffer offer = offerFor(c.url, c.sigFile);
        if (!c.sigText.empty()) offer.signature = c.sigText;
        std::vector<json> events;
        try {
            // This callback acknowledges nothing, which works because no row uses /chunked; there
            // each later chunk would wait out the ten seconds.
            updater().downloadAndInstall(offer, [&](const json& m) { events.push_back(m); });
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // Some refusals come before any data flows and send no message, so an empty list is
        // accepted; otherwise Started has to come first.
        if (!events.empty()) {
            EXPECT_EQ(events.front()["event"], "Started") << c.name;
        }
        // Checked after each row, so a leftover file is noticed in the row that caused it.
        expectUntouched();
    }
}

TEST_F(UpdaterIntegrationTest, TheProxyFromTheEnvironmentIsUsed) {
    test::ConnectProxy proxy;
    ::setenv("https_proxy", proxy.url().c_str(), 1);
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    serveManifest(manifestFor("0.5.0", server_.url("/package"), "package.ED.minisig"));
    Updater u = updater();
    auto offer = u.check();
    ASSERT_TRUE(offer);
    install(u, *offer);
    ::unsetenv("https_proxy");
    expectInstalled();
    const std::string target = server_.url("").substr(std::string("https://").size());
    // One tunnel is for the manifest and one for the package. The proxy serves them in turn, so
    // the client has to close the first before the second can proceed.
    EXPECT_EQ(proxy.tunnels(), (std::vector<std::string>{target, target}));
}

TEST_F(UpdaterIntegrationTest, DownloadsAboveTheSizeCapAreRefused) {
    UpdaterSettings s = settings();
    // Below the package's 3000 bytes. /package announces its length up front, while /chunked does
    // not, so there the excess shows only as bytes arrive, with the third chunk.
    s.https.maxBytes = 2000;
    for (const char* path : {"/package", "/chunked"}) {
        // A total left from the previous pass would let the chunk handler send without waiting for
        // this pass's reports.
        acked_ = 0;
        Updater u(s, std::make_shared<ExecutableReplacer>(program_));
        try {
            install(u, offerFor(server_.url(path), "package.ED.minisig"));
            ADD_FAILURE() << path << ": installed";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find("larger than the limit"), std::string::npos)
                << path << ": " << e.what();
        }
        expectUntouched();
    }
}

}  // namespace
}  // namespace qb::update
