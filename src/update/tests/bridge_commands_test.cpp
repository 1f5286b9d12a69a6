// The updater's page commands through the bridge: answers, update handles and
// the ordered channel messages.
#include "update/bridge_commands.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "fixtures.h"
#include "test_server.h"
#include "test_site.h"

namespace qb::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::fixture;
using test::fixtureDir;

// Windows that record what is delivered to their pages.
struct RecordingWindows : qb::test::FakeWindows {
    // "main" is the page call() uses by default; "timer" is the one a test closes.
    RecordingWindows() { open = {"main", "timer"}; }
};

// Runs the real updater against a local HTTPS server, with the test thread standing in for the
// main loop. Functions posted by the bridge wait in queue_ until call() runs them. Two locks are
// in use: queueMutex_ guards queue_, while mutex_ guards manifest_ and released_, which the
// server's handlers read on their own threads.
class UpdaterCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = site_.root;
        program_ = site_.program;

        // Reads manifest_ at each request, so a test can call serve() after the server is up, when
        // the package address is known.
        server_.http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        server_.http().Get("/package", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(fixture("package.bin"), "application/octet-stream");
        });
        // Sends the first bytes, then stalls until the test lets it go on.
        server_.http().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // A chunked response carries no length. The provider is first called at offset 0 and
            // sends four bytes; the next call, at offset 4, blocks.
            res.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0) {
                        sink.write(
                            "\x7f"
                            "ELF",
                            4);
                        return true;
                    }
                    std::unique_lock lock(mutex_);
                    // The limit keeps the server thread from hanging if the test fails before
                    // releasing it.
                    releaseCv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
                    // Returning false breaks the response off, so this download can never
                    // complete, even after the release.
                    return false;
                });
        });

        UpdaterSettings s = test::testSettings(server_.url("/latest.json"), site_);
        updater_ = std::make_shared<Updater>(s, std::make_shared<ExecutableReplacer>(program_));
        // Stands in for posting to the main loop: the function is only stored here, and nothing
        // runs until call() takes it out.
        bridge_ = std::make_unique<qb::Bridge>(windows_, "nonce", [this](std::function<void()> fn) {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(std::move(fn));
            queueCv_.notify_all();
        });
        registerUpdaterCommands(*bridge_, updater_);
    }

    // Lets a handler still blocked in /stall return now and not after its 30 seconds.
    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releaseCv_.notify_all();
    }

    // Publishes a manifest with a single linux-x86_64 entry. The signature is always the one for
    // package.bin, whatever the address serves, and is wrapped in Base64 because parseManifest()
    // decodes it.
    void serve(const std::string& version, const std::string& url) {
        std::lock_guard lock(mutex_);
        manifest_ =
            json{{"version", version},
                 {"notes", "notes"},
                 {"pub_date", "2026-12-01"},
                 {"platforms",
                  {{"linux-x86_64", {{"url", url}, {"signature", test::toBase64(fixture("package.ED.minisig"))}}}}}}
                .dump();
    }

    // Calls a command as the page of `label` would and runs the main loop's
    // work until it is answered.
    std::pair<bool, json> call(const std::string& cmd, json args, const std::string& label = "main") {
        // Filled by the callback, either during invoke() itself or from a queued function; the
        // loop copes with both.
        std::optional<std::pair<bool, json>> answer;
        qb::Invocation inv;
        inv.cmd = cmd;
        inv.label = label;
        inv.args = std::move(args);
        bridge_->invoke(std::move(inv), true, [&](bool ok, const json& value) { answer.emplace(ok, value); });
        while (!answer) {
            std::function<void()> fn;
            {
                std::unique_lock lock(queueMutex_);
                // A minute without any work counts as a failure, so a lost answer does not hang
                // the test run.
                if (!queueCv_.wait_for(lock, std::chrono::seconds(60), [&] { return !queue_.empty(); })) {
                    ADD_FAILURE() << cmd << " was never answered";
                    return {false, nullptr};
                }
                // The function is taken out under the lock but run after it is released. It may
                // post more work, which locks queueMutex_ again and would deadlock.
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
        return *answer;
    }

    // Keeps the order of delivery, which the tests rely on when they look at the first and last
    // message.
    std::vector<json> channelMessages(std::int64_t id) const {
        std::vector<json> out;
        for (const auto& d : windows_.deliveries)
            if (d.id == id) out.push_back(d.value);
        return out;
    }

    test::InstallSite site_;
    test::TestServer server_{"server.crt", "server.key"};
    RecordingWindows windows_;
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<std::function<void()>> queue_;
    // Declared after the queue that its posting function uses. Members are destroyed in reverse
    // order, so the bridge goes first.
    std::unique_ptr<qb::Bridge> bridge_;
    std::shared_ptr<Updater> updater_;
    fs::path root_, program_;
    std::mutex mutex_;
    std::condition_variable releaseCv_;
    bool released_ = false;
    std::string manifest_;
};

TEST_F(UpdaterCommandsTest, CheckGivesAHandleThatDownloadsAndInstalls) {
    serve("0.5.0", server_.url("/package"));
    auto [ok, offer] = call("plugin:updater|check", json::object());
    ASSERT_TRUE(ok) << offer;
    ASSERT_TRUE(offer["rid"].is_number_integer()) << offer;
    EXPECT_EQ(offer["version"], "0.5.0");
    EXPECT_EQ(offer["date"], "2026-12-01");
    EXPECT_EQ(offer["body"], "notes");
    EXPECT_EQ(offer["currentVersion"], "0.4.17");

    // 77 is an arbitrary channel id; the messages are looked up by it below.
    auto [installed, result] =
        call("plugin:updater|download_and_install", {{"rid", offer["rid"]}, {"onEvent", {{"__channel__", 77}}}});
    ASSERT_TRUE(installed) << result;
    EXPECT_EQ(result, nullptr);
    auto messages = channelMessages(77);
    // Started, at least one chunk and Finished. This must stop the test on failure, because
    // front() and back() need a non-empty list.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", 3000}}}}));
    EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
    std::size_t total = 0;
    // Skips the first and last message. How the body is split into chunks is not fixed, so only
    // the sum of 3000 bytes is checked.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i)
        total += messages[i]["data"]["chunkLength"].get<std::size_t>();
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(test::readFile(program_), fixture("package.bin"));
}

TEST_F(UpdaterCommandsTest, NoNewerVersionAnswersNullAndKeepsNoHandle) {
    // The same version as the running one: isNewer() needs a strictly greater version, so equality
    // gives no offer.
    serve("0.4.17", server_.url("/package"));
    auto [ok, value] = call("plugin:updater|check", json::object());
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(bridge_->resources().size(), 0u);
}

TEST_F(UpdaterCommandsTest, FailuresReachThePageAsText) {
    // A valid manifest except for the plain http address, which parseManifest() refuses before the
    // package is requested.
    serve("0.5.0", "http://127.0.0.1/package");
    auto [ok, message] = call("plugin:updater|check", json::object());
    EXPECT_FALSE(ok);
    EXPECT_NE(message.get<std::string>().find("not https"), std::string::npos) << message;

    // The failed check gave out no handle, so 99 matches nothing.
    auto [ok2, message2] =
        call("plugin:updater|download_and_install", {{"rid", 99}, {"onEvent", {{"__channel__", 1}}}});
    EXPECT_FALSE(ok2);
    EXPECT_EQ(message2, "unknown update id 99");
}

TEST_F(UpdaterCommandsTest, AHandleEndsWithItsWindow) {
    serve("0.5.0", server_.url("/package"));
    // The handle is created for the "timer" page, so closing that window ends it. The install
    // below is then called from "main".
    auto [ok, offer] = call("plugin:updater|check", json::object(), "timer");
    ASSERT_TRUE(ok);
    bridge_->window_closed("timer");
    auto [installed, message] =
        call("plugin:updater|download_and_install", {{"rid", offer["rid"]}, {"onEvent", {{"__channel__", 5}}}});
    EXPECT_FALSE(installed);
    EXPECT_EQ(test::readFile(program_), "the running program");
}

TEST_F(UpdaterCommandsTest, QuittingDuringADownloadInstallsNothing) {
    serve("0.5.0", server_.url("/stall"));
    auto [ok, offer] = call("plugin:updater|check", json::object());
    ASSERT_TRUE(ok);
    qb::Invocation inv;
    inv.cmd = "plugin:updater|download_and_install";
    inv.label = "main";
    inv.args = {{"rid", offer["rid"]}, {"onEvent", {{"__channel__", 9}}}};
    bool answered = false;
    // Calls invoke() directly because call() would block until an answer comes, and here none
    // should.
    bridge_->invoke(std::move(inv), true, [&](bool, const json&) { answered = true; });
    // Wait for the first bytes (the Started message is queued for the main loop).
    {
        std::unique_lock lock(queueMutex_);
        queueCv_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty(); });
    }
    // The order matters: the bridge goes while /stall still holds the transfer open, and only then
    // is the handler released. The other way round, the download could end by itself first.
    bridge_.reset();  // the host goes away mid-download
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    releaseCv_.notify_all();
    // The worker cleans up on its own; give it time to do so before looking.
    for (int i = 0; i < 600 && !fs::is_empty(root_ / "tmp"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above lasts at most 600 times 50 ms, 30 seconds, and ends as soon as the folder is
    // empty.
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    EXPECT_EQ(test::readFile(program_), "the running program");
    // Nothing runs queue_ after the bridge is gone, so this shows that neither its destruction nor
    // the worker called the callback directly.
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace qb::update
